% A pixel without a histogram bin, in a plane of an integer class, is named in
% the badPixel message by its own value: 40000 in a uint16 plane, 3e+09 in a
% uint32 one, -300 in an int16 one (a plane widened through the wrong class
% would name another number, or none at all). For the five window functions,
% with the pixel inside a window of the point (25, 25) or of the map.
M = 60;  N = 60;
k = reshape (0:M*N-1, M, N);
P = {mod(k * 7, 256), mod(k * 37 + fix(k / 5), 256), mod(fix(k .^ 1.5), 256)};
PT = [25 25];
W = [1 0.5 0.25];
calls = {
  "stillcull",   5, @(Q) stillcull (PT, 1, Q{:}, M, N, 0.02);
  "moodcull",    5, @(Q) moodcull (PT, 1, Q{:}, M, N, W, 1.6);
  "anchorfield", 3, @(Q) anchorfield (Q{:}, M, N, W, 1.2);
  "vigorfield",  3, @(Q) vigorfield (Q{:}, M, N, W, 1.2);
  "vigorsheet",  3, @(Q) vigorsheet (Q{:}, M, N, W, 1.2);
};
values = {
  "uint16", 40000,  "40000";
  "uint16", 65535,  "65535";
  "uint32", 3e9,    "3e+09";
  "int16",  -300,   "-300";
  "int32",  -70000, "-70000";
  "int64",  256,    "256";
};
for f = 1:rows (calls)
  [name, input, call] = calls{f, :};
  for v = 1:rows (values)
    [cls, value, text] = values{v, :};
    Q = P;
    Q{3} = feval (cls, P{3});
    Q{3}(26, 26) = value;   # row and column 26: the zero-based point (25, 25)
    expected = sprintf ("plane 2 (input %d) holds %s at row 26, column 26;", input, text);
    try
      result = call (Q);   # one output, as the functions require
      error ("%s accepted %s %d in a window", name, cls, value);
    catch err
      assert (err.identifier, sprintf ("planestat:%s:badPixel", name));
      if isempty (strfind (err.message, expected))
        error ("%s, %s %d: the message '%s' does not say '%s'", name, cls, value, ...
               err.message, expected);
      end
    end
  end
end
printf ("a bad pixel of every integer class is named by its own value\n");
