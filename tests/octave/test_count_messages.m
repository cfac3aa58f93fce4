% Octave puts the function's name in front of a MEX error; after it, each
% function's two argument-count messages must stand exactly as they are, input
% count first, with the identifiers planestat:<fn>:nargin and
% planestat:<fn>:nargout that a caller catches them by.
functions = {"stillcull", 8, "argument"; "moodcull", 9, "argument";
             "anchorfield", 7, "argument"; "vigorfield", 7, "argument";
             "vigorsheet", 7, "argument"; "ringsample", 2, "arguments";
             "driftgauge", 4, "arguments"; "rimvane", 3, "arguments"};
for i = 1:rows (functions)
  [name, count, noun] = functions{i, :};
  inputs = sprintf ("%s: func: %s() requires %d input arguments.", name, name, count);
  outputs = sprintf ("%s: func: %s() requires 1 output %s.", name, name, noun);
  nargin_id = sprintf ("planestat:%s:nargin", name);
  nargout_id = sprintf ("planestat:%s:nargout", name);
  cases = {
    @() feval (name, 1), inputs, nargin_id;
    @() feval (name, cell (1, count + 1){:}), inputs, nargin_id;
    @() feval (name, cell (1, count){:}), outputs, nargout_id;   # no output requested
  };
  for c = 1:rows (cases)
    try
      cases{c, 1} ();
      error ("%s raised no error", name);
    catch err
      assert (err.message, cases{c, 2});
      assert (err.identifier, cases{c, 3});
    end
  end
  try
    [a, b] = feval (name, cell (1, count){:});
    error ("%s raised no error", name);
  catch err
    assert (err.message, outputs);
    assert (err.identifier, nargout_id);
  end
end
printf ("the count messages of all eight functions are exact\n");
