% build_planestat compiles the eight functions and planestat_config with mex
% (here: Octave's mex, which calls mkoctfile --mex); they must give the same
% results as the CMake build and carry their help text.
outdir = tempname ();
confirm_recursive_rmdir (false);
cleanup = onCleanup (@() rmdir (outdir, "s"));
build_planestat (outdir);
names = {"stillcull", "moodcull", "anchorfield", "vigorfield", "vigorsheet", ...
         "ringsample", "driftgauge", "rimvane", "planestat_config"};
for i = 1:numel (names)
  assert (exist (fullfile (outdir, [names{i} "." mexext()]), "file") == 3, "%s not built", names{i});
  assert (exist (fullfile (outdir, [names{i} ".m"]), "file") == 2, "%s has no help twin", names{i});
end

cmake_ringsample = which ("ringsample");
square = [1 0; 0 1; -1 0; 0 -1];
expected = ringsample (square, 4);
addpath (outdir);
assert (strncmp (which ("ringsample"), outdir, numel (outdir)));
assert (ringsample (square, 4), expected);
assert (driftgauge (square, 4, 2 * square, 4), 0.25);
assert (test ("ringsample", "quiet"));

% planestat_config from the folder reports the facts, not the help twin's silence.
assert (strncmp (which ("planestat_config"), outdir, numel (outdir)));
release = strtrim (fileread (fullfile (fileparts (which ("build_planestat")), "VERSION")));
facts = planestat_config ();
assert (facts.version, release);
assert (any (strcmp (facts.simd_target, facts.simd_supported)));
assert (facts.threads >= 1);
text = evalc ("planestat_config ()");
assert (! isempty (strfind (text, ["planestat " release])), text);
assert (! isempty (strfind (text, ["exp form:           " facts.exp_form])), text);
rmpath (outdir);
printf ("build_planestat builds all eight functions and planestat_config\n");
