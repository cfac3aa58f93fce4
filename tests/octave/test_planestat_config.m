% planestat_config reports the exponential's form the process really uses.
% Each case runs in a child Octave (the form is chosen once per process):
% PLANESTAT_SCALAR_EXP=1 forces the library's call; with glibc's FMA build
% switched off (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2) the library's own exp
% changes bits on inputs that separate the two forms, and the form follows.
mexdir = fileparts (which ("planestat_config"));
assert (! isempty (mexdir), "planestat_config is not on the path");
octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
if ! exist (octave, "file")
  octave = "octave-cli";
end
% The child prints the form, its reason, and the library's exp of two inputs
% where the fused and the unfused routine differ in the last bit.
child = sprintf (["addpath ('%s'); s = planestat_config ();" ...
                  "x = hex2num ({'c040b8832186d3fa'; 'c02717c84c9593a7'});" ...
                  "printf ('%%s\\n%%s\\n', s.exp_form, s.exp_reason);" ...
                  "h = num2hex (exp (x)); printf ('%%s\\n%%s\\n', h(1,:), h(2,:));"], mexdir);
command = @(environment) sprintf (["env -u PLANESTAT_SCALAR_EXP -u GLIBC_TUNABLES %s " ...
                                   "'%s' --no-gui --norc --quiet --no-window-system " ...
                                   "--eval \"%s\" 2>/dev/null"], environment, octave, child);
cases = {"", "PLANESTAT_SCALAR_EXP=1", "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2"};
reports = cell (size (cases));
for i = 1:numel (cases)
  [status, out] = system (command (cases{i}));
  assert (status == 0, "the child Octave failed with %s: %s", cases{i}, out);
  reports{i} = strsplit (strtrim (out), "\n");
  assert (numel (reports{i}) == 4, "unexpected child output: %s", out);
end
[plain, forced, unfused_glibc] = reports{:};

assert (forced{1}, "library");
assert (! isempty (strfind (forced{2}, "PLANESTAT_SCALAR_EXP=1")));

s = planestat_config ();
glibc = regexp (s.c_library, '^glibc 2\.(\d+)', "tokens", "once");
checked = ! isempty (glibc) && str2double (glibc{1}) >= 28 && str2double (glibc{1}) <= 41;
flags = fileread ("/proc/cpuinfo");
has_fma = ! isempty (regexp (flags, '\<fma\>', "once")) && ! isempty (regexp (flags, '\<avx2\>', "once"));
if checked && has_fma
  % glibc's FMA build by default; its plain build without AVX2.
  assert (! isequal (plain(3:4), unfused_glibc(3:4)), "the tunable did not change glibc's exp");
  assert (plain{1}, "fused");
  assert (unfused_glibc{1}, "unfused");
  assert (! isempty (strfind (unfused_glibc{2}, "fused form differs from the C library")));
elseif checked
  assert (plain{1}, "unfused");
end
% The process running this test agrees with a child that has its environment.
if isempty (getenv ("PLANESTAT_SCALAR_EXP")) && isempty (getenv ("GLIBC_TUNABLES"))
  assert (s.exp_form, plain{1});
end
printf ("planestat_config: %s by default, %s forced, %s with glibc's unfused exp\n", ...
        plain{1}, forced{1}, unfused_glibc{1});
