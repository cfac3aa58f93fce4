function outdir = build_planestat (outdir)
%BUILD_PLANESTAT  Compile the eight planestat functions with MEX.
%   BUILD_PLANESTAT compiles stillcull, moodcull, anchorfield, vigorfield,
%   vigorsheet, ringsample, driftgauge and rimvane, and planestat_config
%   (which SIMD target, exponential and thread count the process runs), into
%   the folder build/mexfiles beside this file and copies each function's
%   help text (<name>.m) next to its MEX file. BUILD_PLANESTAT(OUTDIR)
%   compiles into OUTDIR instead. Afterwards:  addpath(OUTDIR); help anchorfield
%
%   Works in MATLAB with a GCC or Clang compiler configured for mex (mex
%   -setup C++), and in GNU Octave, whose mex calls mkoctfile --mex. Results
%   are bit-exact only without fused multiply-add, so the code is compiled
%   with -ffp-contract=off.
%
%   See also ANCHORFIELD, RINGSAMPLE.

  root = fileparts (mfilename ('fullpath'));
  if nargin < 1
    outdir = fullfile (root, 'build', 'mexfiles');
  end
  if ~exist (outdir, 'dir')
    mkdir (outdir);
  end
  names = listed_functions (root);
  % The gateway, the core and every folder of the core (none is left out when
  % the core gains one).
  folders = {'gateway', 'core'};
  listing = dir (fullfile (root, 'core'));
  for i = 1:numel (listing)
    if listing(i).isdir && listing(i).name(1) ~= '.'
      folders{end + 1} = fullfile ('core', listing(i).name); %#ok<AGROW>
    end
  end
  in_octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  flags = ['-O3 -std=c++17 ' exactness_flags(root)];

  fprintf ('build_planestat: building %s with mex into %s\n', ...
           strjoin ([names, {'planestat_config'}], ', '), outdir);
  % Every source but the entry point is compiled once, each folder into its
  % own scratch folder (core/maps/anchorfield.cpp and gateway/anchorfield.cpp
  % would otherwise make the same object).
  objdir = tempname ();
  mkdir (objdir);
  cleanup = onCleanup (@() rmdir (objdir, 's'));
  if in_octave
    old_flags = getenv ('CXXFLAGS');
    setenv ('CXXFLAGS', flags);
    restore = onCleanup (@() setenv ('CXXFLAGS', old_flags));
  end
  objects = {};
  for f = 1:numel (folders)
    listing = dir (fullfile (root, folders{f}, '*.cpp'));
    sources = {};
    for i = 1:numel (listing)
      if ~strcmp (listing(i).name, 'mex_entry.cpp')
        sources{end + 1} = fullfile (root, folders{f}, listing(i).name); %#ok<AGROW>
      end
    end
    if isempty (sources)
      continue;
    end
    fprintf ('  compiling %d sources in %s\n', numel (sources), folders{f});
    folder_objdir = fullfile (objdir, strrep (folders{f}, filesep, '_'));
    mkdir (folder_objdir);
    compile_into (folder_objdir, root, flags, in_octave, sources);
    for i = 1:numel (sources)
      [~, base] = fileparts (sources{i});
      objects{end + 1} = fullfile (folder_objdir, [base object_suffix()]); %#ok<AGROW>
    end
  end

  % Each function links every object (the core, the frame and the eight
  % adapters); the entry point names its own declaration.
  for n = 1:numel (names)
    name = names{n};
    entry = fullfile (root, 'gateway', 'mex_entry.cpp');
    link_function (root, outdir, name, entry, ['-DPLANESTAT_FUNCTION_NAME=' name], objects, ...
                   flags, in_octave);
  end
  % planestat_config takes no image: its own entry point, and the version it reports.
  link_function (root, outdir, 'planestat_config', ...
                 fullfile (root, 'gateway', 'config', 'planestat_config.cpp'), ...
                 ['-DPLANESTAT_VERSION=' strtrim(fileread (fullfile (root, 'VERSION')))], ...
                 objects, flags, in_octave);
  fprintf ('build_planestat: the eight functions, planestat_config and their help texts are in %s\n', ...
           outdir);
  fprintf ('  use them with:  addpath (''%s'')\n', outdir);
end

% One MEX file OUTDIR/NAME from ENTRY and the compiled objects, with NAME's
% help text (inst/NAME.m) beside it.
function link_function (root, outdir, name, entry, define, objects, flags, in_octave)
  fprintf ('  linking %s\n', name);
  if in_octave
    mex (['-I' root], define, '-o', fullfile (outdir, [name '.' mexext()]), entry, objects{:}, ...
         '-lhwy');
  else
    mex (['-I' root], define, ['CXXFLAGS=$CXXFLAGS ' flags], '-output', ...
         fullfile (outdir, name), entry, objects{:}, '-lhwy', '-lut');
  end
  copyfile (fullfile (root, 'inst', [name '.m']), outdir);
end

% The flags that keep results exact, from the line every build reads.
function flags = exactness_flags (root)
  lines = strtrim (strsplit (fileread (fullfile (root, 'exactness_flags.txt')), sprintf ('\n')));
  flags = lines{find (strncmp (lines, '-', 1), 1)};
end

% The eight names, from the list every build reads.
function names = listed_functions (root)
  lines = strtrim (strsplit (fileread (fullfile (root, 'functions.txt')), sprintf ('\n')));
  names = lines(~cellfun (@isempty, regexp (lines, '^[a-z]+$', 'once')));
end

function compile_into (objdir, root, flags, in_octave, sources)
  if in_octave
    here = pwd ();
    cd (objdir);
    try
      mex ('-c', ['-I' root], sources{:});
    catch err
      cd (here);
      rethrow (err);
    end
    cd (here);
  else
    % Ctrl-C reaches the calls through libut's utIsInterruptPending.
    mex ('-c', ['-I' root], '-DPLANESTAT_MATLAB_LIBUT', ['CXXFLAGS=$CXXFLAGS ' flags], ...
         '-outdir', objdir, sources{:});
  end
end

function suffix = object_suffix ()
  if ispc ()
    suffix = '.obj';
  else
    suffix = '.o';
  end
end
