% Ctrl-C stops a long call. A child Octave starts a call that would run for
% many seconds (a 3000 x 3000 vigorsheet of noise), gets SIGINT once the call
% is under way, and must catch the call's planestat:vigorsheet:interrupted
% error ("vigorsheet: interrupted") within 2 s; then it makes a small call,
% which must still work.
mexdir = fileparts (which ("vigorsheet"));
report = [tempname() ".txt"];
cleanup = onCleanup (@() unlink (report));
child = sprintf (["addpath ('%s'); rand ('seed', 1); P = floor (256 * rand (3000)); Q = P'; R = fliplr (P);" ...
                  "fid = fopen ('%s', 'w'); fprintf (fid, 'started\\n'); fflush (fid);" ...
                  "try, S = vigorsheet (P, Q, R, 3000, 3000, [1 1 1] / 3, 0.9);" ...
                  "fprintf (fid, 'finished\\n');" ...
                  "catch err, fprintf (fid, '%%.6f\\n%%s|%%s\\n', time (), err.identifier, err.message); end;" ...
                  "small = vigorsheet (P(1:20, 1:20), P(1:20, 1:20), P(1:20, 1:20), 20, 20, [1 1 1], 0);" ...
                  "fprintf (fid, 'then %%d\\n', numel (small)); fclose (fid);"], mexdir, report);
octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
if ! exist (octave, "file")
  octave = "octave-cli";
end
pid = system (sprintf ("exec '%s' --no-gui --norc --quiet --no-window-system --eval \"%s\"", ...
                       octave, child), false, "async");

% Wait for the child to have built its planes and started the call.
started = tic ();
while ! (exist (report, "file") && ! isempty (strfind (fileread (report), "started")))
  assert (toc (started) < 60, "the child did not start its call");
  pause (0.05);
end
pause (0.5);
sent_at = time ();
kill (pid, SIG ().INT);
sent = tic ();
while true
  [done, status] = waitpid (pid, WNOHANG ());
  if done == pid
    break;
  end
  if toc (sent) > 10
    kill (pid, SIG ().KILL);
    waitpid (pid);
    error ("the interrupted call had not ended 10 s after SIGINT");
  end
  pause (0.01);
end
lines = strsplit (strtrim (fileread (report)), "\n");
assert (numel (lines) == 4, "the child wrote: %s", fileread (report));
assert (lines{3}, "planestat:vigorsheet:interrupted|vigorsheet: interrupted");
assert (lines{4}, "then 400");
elapsed = str2double (lines{2}) - sent_at;
assert (elapsed < 2, "the call ended %.2f s after SIGINT", elapsed);
