% Ctrl-C stops a long call. A child Octave starts a call that would run for
% many seconds (a 2000 x 2000 vigorsheet of noise), gets SIGINT once the call
% is under way, and must end within 2 s, having caught the call's
% planestat:vigorsheet:interrupted error ("vigorsheet: interrupted"); then it
% makes a small call, which must still work.
mexdir = fileparts (which ("vigorsheet"));
report = [tempname() ".txt"];
cleanup = onCleanup (@() unlink (report));
child = sprintf (["addpath ('%s'); rand ('seed', 1); P = floor (256 * rand (2000));" ...
                  "fid = fopen ('%s', 'w'); fprintf (fid, 'started\\n'); fflush (fid);" ...
                  "try, S = vigorsheet (P, P', fliplr (P), 2000, 2000, [1 1 1] / 3, 0.9);" ...
                  "fprintf (fid, 'finished\\n');" ...
                  "catch err, fprintf (fid, '%%s|%%s\\n', err.identifier, err.message); end;" ...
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
elapsed = toc (sent);
lines = strsplit (strtrim (fileread (report)), "\n");
assert (numel (lines) >= 2, "the child wrote no outcome: %s", fileread (report));
assert (lines{2}, "planestat:vigorsheet:interrupted|vigorsheet: interrupted");
assert (lines{3}, "then 400");
assert (elapsed < 2, "the child ended %.2f s after SIGINT", elapsed);
