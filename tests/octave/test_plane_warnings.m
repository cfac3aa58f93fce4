% A shape mistake made alike in every plane (M and N swapped for all three, or
% a whole H x W x 3 image passed as each plane) warns once, naming all three
% planes; a mistake in one plane warns for that plane. The identifiers are the
% ones a caller switches off.
M = 45;  N = 50;
k = reshape (0:M*N-1, M, N);
P = mod (k * 7 + fix (k / 3), 256);
I = cat (3, P, P, P);
cases = {
  "anchorfield", @() anchorfield (P', P', P', M, N, [1 1 1], 0.5), "planeShape", 1;
  "vigorsheet",  @() vigorsheet (I, I, I, M, N, [1 1 1], 0.5), "planeNotMatrix", 1;
  "moodcull",    @() moodcull ([20 20], 1, P', P', P', M, N, [1 1 1], 0.5), "planeShape", 1;
  "vigorfield",  @() vigorfield (I, P, P, M, N, [1 1 1], 0.5), "planeNotMatrix", 1;
  "anchorfield", @() anchorfield (I, P', P, M, N, [1 1 1], 0.5), "planeNotMatrix", 2;
};
for c = 1:rows (cases)
  [name, call, reason, expected] = cases{c, :};
  id = sprintf ("planestat:%s:%s", name, reason);
  log = evalc ("x = call ();");
  warnings = numel (strfind (log, "Silence with warning"));
  if warnings != expected
    error ("%s: %d warnings, expected %d:\n%s", name, warnings, expected, log);
  end
  [msg, last_id] = lastwarn ();
  if expected == 1
    assert (last_id, id);
    if ! isempty (strfind (func2str (call), "P', P', P'")) || ! isempty (strfind (func2str (call), "I, I, I"))
      assert (! isempty (strfind (msg, "planes 0 to 2")), msg);
    end
  end
  warning ("off", id, "local");
  log = evalc ("x = call ();");
  assert (isempty (strfind (log, id)), log);
  warning ("on", id, "local");
end
printf ("a shape mistake in every plane warns once\n");
