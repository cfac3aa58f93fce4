"""planestat.config() and show_config() report the paths the process really runs.

Each case runs in a fresh interpreter, since the exponential's form is chosen
once per process. Where glibc's own exp changes form (its FMA build switched
off through GLIBC_TUNABLES), the library's bits on inputs that separate the
two forms change with it, and the reported form must follow.
"""

import json
import os
import platform
import subprocess
import sys

import pytest

import planestat

# Inputs where the fused and the unfused routine differ in the last bit.
SEPARATING = ["-0x1.0b8832186d3fap+5", "-0x1.717c84c9593a7p+3"]

PROBE = f"""
import json, math, planestat
facts = planestat.config()
facts["library_bits"] = [math.exp(float.fromhex(x)).hex() for x in {SEPARATING!r}]
print(json.dumps(facts))
"""


def run_config(**env):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("PLANESTAT_SCALAR_EXP", "GLIBC_TUNABLES", "PLANESTAT_THREADS")}
    environment.update(env)
    out = subprocess.run([sys.executable, "-c", PROBE], env=environment, check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def cpu_flags():
    try:
        with open("/proc/cpuinfo", encoding="ascii") as info:
            for line in info:
                if line.startswith("flags"):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return set()


def glibc_checked():
    """glibc versions whose exp the SIMD forms are known to reproduce."""
    name, version = platform.libc_ver()
    if name != "glibc":
        return False
    major, minor = (int(part) for part in version.split(".")[:2])
    return major == 2 and 28 <= minor <= 41


def test_config_fields_and_types():
    facts = planestat.config()
    assert facts["version"] == planestat.__version__
    assert facts["exp_form"] in ("fused", "unfused", "library")
    assert facts["simd_target"] in facts["simd_supported"]
    assert set(facts["simd_supported"]) <= set(facts["simd_compiled"])
    assert facts["threads"] == planestat.default_thread_count()
    assert isinstance(facts["exp_reason"], str) and facts["exp_reason"]


def test_show_config_prints_the_dict(capsys):
    planestat.show_config()
    printed = capsys.readouterr().out
    facts = planestat.config()
    assert f"exp form:           {facts['exp_form']}\n" in printed
    assert f"SIMD target:        {facts['simd_target']}\n" in printed
    assert f"C library:          {facts['c_library']}\n" in printed
    assert f"default threads:    {facts['threads']}\n" in printed


def test_scalar_exp_forces_the_library_call():
    facts = run_config(PLANESTAT_SCALAR_EXP="1")
    assert facts["exp_form"] == "library"
    assert "PLANESTAT_SCALAR_EXP=1" in facts["exp_reason"]


@pytest.mark.skipif(not glibc_checked(), reason="the SIMD forms are checked against glibc only")
def test_form_follows_glibcs_own_build():
    default = run_config()
    unfused_glibc = run_config(GLIBC_TUNABLES="glibc.cpu.hwcaps=-AVX2")
    if "fma" in cpu_flags() and "avx2" in cpu_flags():
        # glibc's FMA build by default, its plain build without AVX2: the
        # library's bits change on the separating inputs, and the form with them.
        assert default["library_bits"] != unfused_glibc["library_bits"]
        assert default["exp_form"] == "fused"
        assert "all" in default["exp_reason"]
        assert unfused_glibc["exp_form"] == "unfused"
        assert "fused form differs from the C library" in unfused_glibc["exp_reason"]
    else:
        assert default["exp_form"] == "unfused"


def test_thread_count_and_its_source():
    assert run_config(PLANESTAT_THREADS="3")["threads"] == 3
    assert run_config(PLANESTAT_THREADS="3")["threads_source"] == "PLANESTAT_THREADS=3"
    ignored = run_config(PLANESTAT_THREADS="many")
    assert "is not a positive integer" in ignored["threads_source"]
    assert ignored["threads"] == run_config()["threads"]
