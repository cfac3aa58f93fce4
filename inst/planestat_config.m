%PLANESTAT_CONFIG  Which paths this process runs: SIMD target, exponential, threads.
%   PLANESTAT_CONFIG() prints planestat's version, the Highway SIMD target
%   every kernel dispatches to on this CPU (and the targets the build
%   carries), the form every exponential takes and why, the C library and
%   its version, and the thread count a call uses by default and where it
%   comes from. Include it in a bug report.
%
%   S = PLANESTAT_CONFIG() returns the same facts as a struct with fields
%     version         planestat's version, a char row
%     simd_target     the SIMD target the kernels run, e.g. 'AVX2'
%     simd_compiled   the targets this build carries, best first (cell row)
%     simd_supported  of those, the ones this CPU can run (cell row)
%     exp_form        'fused' or 'unfused' (the C library's exp routine in
%                     SIMD lanes, with or without its fused multiply-adds)
%                     or 'library' (one call of the C library's exp a value)
%     exp_reason      why that form was taken
%     c_library       the C library and its version, e.g. 'glibc 2.36'
%     threads         the default thread count of the window functions
%     threads_source  where it comes from: PLANESTAT_THREADS or the cores
%
%   Every form of the exponential gives the C library's bits; they differ in
%   speed only. The form is chosen once per process, at the first exponential,
%   by comparing the SIMD forms with the library on a few thousand inputs;
%   PLANESTAT_SCALAR_EXP=1 in the environment forces the library's call.
%
%   Errors (identifier: cause)
%     planestat:planestat_config:tooManyInputs   an input was given
%     planestat:planestat_config:tooManyOutputs  more than one output asked
%
%   Example
%     planestat_config              % prints the facts
%     s = planestat_config ();
%     s.exp_form
%
%   See also VIGORSHEET, ANCHORFIELD.

function varargout = planestat_config (varargin)
  error ('planestat:planestat_config:notBuilt', ...
         ['planestat_config: the compiled function is not on the path, only its help text ' ...
          '(%s.m); build planestat (README) and addpath the folder of its MEX files, ' ...
          'e.g. addpath (''build/mex'')'], mfilename ('fullpath'));
end

% The help text above documents the compiled MEX file of the same name, which
% is called instead of this file wherever it sits beside it or earlier on the
% path. This body runs only when no compiled function is found.

%!test
%! s = planestat_config ();
%! assert (isstruct (s));
%! assert (any (strcmp (s.exp_form, {"fused", "unfused", "library"})));
%! assert (any (strcmp (s.simd_target, s.simd_supported)));
%! assert (all (ismember (s.simd_supported, s.simd_compiled)));
%! assert (s.threads >= 1 && s.threads == fix (s.threads));
%! assert (ischar (s.c_library) && ! isempty (s.c_library));
%! assert (! isempty (regexp (s.version, "^\\d+\\.\\d+\\.\\d+", "once")), s.version);

%!test
%! text = evalc ("planestat_config ()");
%! s = planestat_config ();
%! assert (! isempty (strfind (text, ["exp form:           " s.exp_form])));
%! assert (! isempty (strfind (text, ["SIMD target:        " s.simd_target])));

%!error id=planestat:planestat_config:tooManyInputs planestat_config (1)
%!error id=planestat:planestat_config:tooManyOutputs [a, b] = planestat_config ();
