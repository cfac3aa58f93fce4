% Planes of every real numeric class and logical planes, as a user holds
% them (single images, 16-bit grey levels, masks): each call gives the bits
% of the same call on double (I), for the five window functions, with one
% plane of the class and with all three. Complex and char planes are refused.
M = 60;  N = 50;
k = reshape (0:M*N-1, M, N);
P = cell (1, 3);
P{1} = mod (k * 7 + fix (k / 3), 256);
P{2} = mod (k * 37 + fix (k / 5), 256);
P{3} = mod (fix (k .^ 1.5), 256);
P{3}(1:3:end) += 0.25;   # fractions, which single keeps and the integers round away
[x, y] = meshgrid (-5:9:N+4, -5:7:M+4);
PT = [x(:) y(:)];
n = rows (PT);
W = [1 0.5 0.25];
calls = {
  "stillcull",   @(Q) stillcull (PT, n, Q{:}, M, N, 0.02);
  "moodcull",    @(Q) moodcull (PT, n, Q{:}, M, N, W, 1.6);
  "anchorfield", @(Q) anchorfield (Q{:}, M, N, W, 1.2);
  "vigorfield",  @(Q) vigorfield (Q{:}, M, N, W, 1.2);
  "vigorsheet",  @(Q) vigorsheet (Q{:}, M, N, W, 1.2);
};
classes = {"single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "logical"};
for f = 1:rows (calls)
  [name, call] = calls{f, :};
  for c = 1:numel (classes)
    cls = classes{c};
    for typed = {[3], [1 2 3]}
      Q = P;
      if strcmp (cls, "logical")
        for p = 1:3
          Q{p} = P{p} > 120;   # a mask: its doubles are 0 and 1
        end
      end
      D = Q;
      for p = typed{1}
        Q{p} = feval (cls, Q{p});
        D{p} = double (Q{p});
      end
      expected = call (D);
      got = call (Q);
      if ! isequal (typecast (got(:), "uint64"), typecast (expected(:), "uint64"))
        error ("%s: %s planes %s do not give the bits of double (I)", name, cls, mat2str (typed{1}));
      end
    end
  end
  for bad = {@(A) A + 1i, @char}
    Q = P;
    Q{3} = bad{1} (P{3});
    try
      x = call (Q);
      error ("%s accepted a %s plane", name, class (Q{3}));
    catch err
      assert (err.identifier, sprintf ("planestat:%s:notRealDouble", name));
    end
  end
end
printf ("planes of every numeric class and logical give the bits of double (I)\n");
