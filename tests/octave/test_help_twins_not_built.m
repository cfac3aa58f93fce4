% Each function's help twin inst/<name>.m, reached when no compiled function
% shadows it, raises planestat:<name>:notBuilt naming itself and how to build,
% rather than doing nothing; beside its MEX file, the MEX file is called.
root = fileparts (fileparts (fileparts (mfilename ("fullpath"))));
inst = fullfile (root, "inst");
lines = strtrim (strsplit (fileread (fullfile (root, "functions.txt")), "\n"));
names = [lines(! cellfun (@isempty, regexp (lines, '^[a-z]+$', 'once'))), {"planestat_config"}];
assert (numel (names), 9);

addpath (inst, "-begin");
unwind_protect
  for i = 1:numel (names)
    name = names{i};
    twin = fullfile (inst, [name ".m"]);
    assert (which (name), twin);
    for nargs = 0:2
      try
        inputs = num2cell (zeros (1, nargs));
        feval (name, inputs{:});
        error ("test:noError", "%s (the help twin) returned with %d inputs", name, nargs);
      catch err
        assert (err.identifier, ["planestat:" name ":notBuilt"], err.message);
        opening = [name ": the compiled function is not on the path"];
        assert (strncmp (err.message, opening, numel (opening)), err.message);
        assert (! isempty (strfind (err.message, twin)), err.message);
      end
    end
  end
unwind_protect_cleanup
  rmpath (inst);
end_unwind_protect

% In one folder the MEX file wins over its twin, as in build/mex and an
% installed package: here with planestat_config's MEX file of the CMake build.
compiled = which ("planestat_config");
assert (exist ("planestat_config") == 3, "no compiled planestat_config on the path: %s", compiled);
folder = tempname ();
mkdir (folder);
confirm_recursive_rmdir (false);
cleanup = onCleanup (@() rmdir (folder, "s"));
copyfile (compiled, folder);
copyfile (fullfile (inst, "planestat_config.m"), folder);
addpath (folder, "-begin");
unwind_protect
  assert (which ("planestat_config"), fullfile (folder, ["planestat_config." mexext()]));
  assert (isstruct (planestat_config ()));
  assert (! isempty (strfind (evalc ("help planestat_config"), "PLANESTAT_CONFIG")));
unwind_protect_cleanup
  rmpath (folder);
end_unwind_protect
printf ("the help twins raise planestat:<name>:notBuilt when no compiled function shadows them\n");
