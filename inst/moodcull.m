%MOODCULL  Flag points by how alike three planes look around them.
%   F = MOODCULL(P, n, PLANE0, PLANE1, PLANE2, M, K, W, THRESHOLD) judges
%   each of n points by the 21-by-21 window centred on it in each of three
%   planes. The three windows' 256-bin histograms are compared pairwise by
%   cosine similarity, giving T0 (planes 0 and 1), T1 (0 and 2) and T2 (1 and
%   2), and weighed into the score ((0 + W(1)*T0) + W(2)*T1) + W(3)*T2. F(i)
%   is 2 when the score reaches THRESHOLD and 1 when it falls below.
%
%   Inputs
%     P          points, an n-by-2 real double array [x y] of zero-based
%                column x and row y; both are truncated toward zero (10.9
%                counts as 10). Only the first 2*n values are read, so an
%                array with more rows than n is read as if it had n rows (the
%                y column starts at element n+1 of P's storage).
%                Points are zero-based: [0 0] is the top-left pixel and
%                point [x y] is pixel I(y+1, x+1), so subtract 1 from
%                Octave's one-based indexes (from find, say) first.
%     n          number of points, a real number truncated toward zero. n
%                below 1, or NaN, gives an empty 0-by-1 result and reads
%                nothing else.
%     PLANE0,
%     PLANE1,
%     PLANE2     three M-by-K image planes, grey levels: every pixel of a
%                judged window must lie above -1 and below 256.
%     M, K       rows and columns of the planes, real numbers truncated
%                toward zero. They bound the points and give the column stride.
%     W          the weights, a real double array; only W(1:3) are read.
%     THRESHOLD  the score threshold, a real number.
%
%   Output
%     F   n-by-1 double, each element exactly 1 or 2.
%
%   Details
%     Point (x, y) is judged only when its window, rows y-10..y+10 and
%     columns x-10..x+10, lies wholly inside the planes; every other point
%     gets 2, including any point when M or K is below 21 and any point with
%     a NaN, infinite or huge coordinate. Bin b of a histogram counts the
%     window pixels whose value truncates to b. Each similarity lies between
%     0 and 1 (within rounding): three identical windows give about 1 each,
%     and windows with no bin in common give exactly 0. A score equal to
%     THRESHOLD gives 2; a NaN THRESHOLD or a NaN weight gives 1 for every
%     judged point.
%
%   Images
%     Planes may be of any real numeric class or logical, in any mix: double,
%     uint8 (as imread gives them), single, int8 to int64, uint16 to uint64,
%     or a logical mask. Each is read as its values as doubles, so the result
%     has the bits of the call on double (I). A uint8 plane is read as it is
%     and takes an eighth of the memory; the other classes go through a
%     double copy. Complex, sparse, char, cell and struct planes are refused.
%
%   Warnings (identifier: cause; the result is still the one defined above)
%     planestat:moodcull:planeShape
%         a plane is not M-by-K but holds at least that many values (M, K
%         swapped, say)
%     planestat:moodcull:planeNotMatrix
%         a plane has a third dimension (a whole colour image passed as a
%         plane)
%     A mistake made alike in every plane read (M and K swapped for all, or
%     the same colour image as each plane) warns once, for all the planes.
%     planestat:moodcull:valuesScaled
%         every pixel read lies within [0, 1] and some are fractions (an
%         im2double image: multiply by 255)
%     planestat:moodcull:pointsShape
%         P is 2-by-n for n > 2 points (each point a column): its values are
%         still read as an n-by-2 list [x y]; pass P' instead
%     Switch one off with warning ('off', 'planestat:moodcull:planeShape').
%
%   Speed
%     A call runs on every core the process may use; set the environment
%     variable PLANESTAT_THREADS=1 (setenv ('PLANESTAT_THREADS', '1')) to run
%     it on one. The result never depends on the number of threads.
%
%   Errors (identifier: cause)
%     "func: moodcull() requires 9 input arguments."  wrong input count
%                                                     (id planestat:moodcull:nargin)
%     "func: moodcull() requires 1 output argument."  output count not 1
%                                                     (id planestat:moodcull:nargout)
%                                                     (call it with an output)
%     planestat:moodcull:notRealDouble  P or W is not a real, full double array, or a
%                                       plane not a numeric or logical one
%     planestat:moodcull:notRealScalar  n, M, K or THRESHOLD is not one real
%                                       number
%     planestat:moodcull:tooFewValues   P holds fewer than 2*n values, or,
%                                       when n >= 1 and M and K are at least
%                                       21 (some window fits), a plane holds
%                                       fewer than M*K values or W fewer than
%                                       3 (checked even if no listed point
%                                       lands on a window)
%     planestat:moodcull:badPixel       a pixel of a judged window has no bin
%                                       (NaN, Inf, <= -1 or >= 256); the
%                                       message names the plane, its row and
%                                       column, and the value
%
%   Example
%     A = mod (reshape ((0:440) .^ 2, 21, 21), 256);
%     F = moodcull ([10 10; 10 11], 2, A, A, A, 21, 21, [1 1 1], 2.5)   % [2; 2]
%     F = moodcull ([10 10; 10 11], 2, A, A', A, 21, 21, [1 0 0], 1.5)  % [1; 2]
%
%   See also STILLCULL.

function varargout = moodcull (varargin)
  error ('planestat:moodcull:notBuilt', ...
         ['moodcull: the compiled function is not on the path, only its help text ' ...
          '(%s.m); build planestat (README) and addpath the folder of its MEX files, ' ...
          'e.g. addpath (''build/mex'')'], mfilename ('fullpath'));
end

% The help text above documents the compiled MEX file of the same name, which
% is called instead of this file wherever it sits beside it or earlier on the
% path. This body runs only when no compiled function is found.

%!shared A, B, C
%! A = mod (reshape ((0:440) .^ 2 * 7 + (0:440) * 3, 21, 21), 256) + 0.5;
%! B = mod (reshape ((0:440) .^ 2 * 5 + (0:440) * 11, 21, 21), 256) + 0.25;
%! C = mod (reshape ((0:440) * 13, 21, 21), 256) + 0.75;

%!test  # only the centre of the smallest planes is judged; coordinates truncate
%! P = [10 10; 10.9 10.9; 10 11; 11 10; 9 10; 10 9; -0.5 10];
%! assert (moodcull (P, 7, A, B, C, 21, 21, [1 1 1], Inf), [1; 1; 2; 2; 2; 2; 2]);
%! assert (moodcull (P, 7, A, B, C, 21, 20, [1 1 1], Inf), 2 * ones (7, 1));

%!test  # the score, recomputed here, decides; a score equal to the threshold gives 2
%! planes = {A, B, C};
%! h = zeros (3, 256);
%! for r = 1:21
%!   for c = 1:21
%!     for p = 1:3
%!       h(p, fix (planes{p}(r,c)) + 1) += 1;
%!     end
%!   end
%! end
%! for p = 1:3
%!   s = 0;
%!   for k = 1:256
%!     s = s + h(p,k) * h(p,k);
%!   end
%!   h(p,:) = h(p,:) / sqrt (s);
%! end
%! t = zeros (1, 3);
%! for k = 1:256
%!   t(1) = t(1) + h(1,k) * h(2,k);
%!   t(2) = t(2) + h(1,k) * h(3,k);
%!   t(3) = t(3) + h(2,k) * h(3,k);
%! end
%! w = [0.25 0.5 0.125];
%! score = ((0 + w(1) * t(1)) + w(2) * t(2)) + w(3) * t(3);
%! assert (moodcull ([10 10], 1, A, B, C, 21, 21, w, score), 2);
%! assert (moodcull ([10 10], 1, A, B, C, 21, 21, w, score + eps (score)), 1);
%! assert (moodcull ([10 10], 1, A, B, C, 21, 21, [w 99], score), 2);

%!test  # weights: identical planes, zero weights, planes with no common bin
%! assert (moodcull ([10 10; 10 11], 2, A, A, A, 21, 21, [1 1 1], 2.5), [2; 2]);
%! assert (moodcull ([10 10; 10 11], 2, A, A, A, 21, 21, [1 1 1], 3.5), [1; 2]);
%! assert (moodcull ([10 10], 1, A, B, C, 21, 21, [0 0 0], 0), 2);
%! assert (moodcull ([10 10], 1, A, B, C, 21, 21, [0 0 0], realmin), 1);
%! low = mod (A, 100);
%! high = 100 + mod (A, 100);
%! assert (moodcull ([10 10], 1, low, high, C, 21, 21, [1 0 0], 0), 2);
%! assert (moodcull ([10 10], 1, low, high, C, 21, 21, [1 0 0], realmin), 1);

%!test  # NaN threshold or weight: 1 inside, 2 outside
%! P = [10 10; 10 11];
%! assert (moodcull (P, 2, A, B, C, 21, 21, [1 1 1], NaN), [1; 2]);
%! assert (moodcull (P, 2, A, B, C, 21, 21, [1 NaN 1], -Inf), [1; 2]);

%!test  # n truncates; y starts at element n+1; n below 1 gives 0-by-1
%! P = [10 10 10; 10 0 0]';   # 3 rows: with n = 2.7, y = P(3), P(4)
%! assert (moodcull (P, 2.7, A, B, C, 21, 21, [1 1 1], Inf), [1; 1]);
%! P = [10 10 10 10; 0 0 0 0]';   # 4 rows, n = 2: y = P(3), P(4)
%! assert (moodcull (P, 2, A, B, C, 21, 21, [1 1 1], Inf), [1; 1]);
%! assert (size (moodcull ([], 0, [], [], [], 21, 21, [], 0)), [0 1]);
%! assert (size (moodcull ([], -2, [], [], [], 21, 21, [], 0)), [0 1]);
%! assert (size (moodcull ([], NaN, [], [], [], 21, 21, [], 0)), [0 1]);

%!test  # coordinates beyond any plane fail the window test
%! P = [NaN 10; 10 Inf; -Inf 10; 1e10 10; 10 -1e10; 2147483647 10];
%! assert (moodcull (P, 6, A, B, C, 21, 21, [1 1 1], Inf), 2 * ones (6, 1));

%!test  # unread planes, weights and pixels are not checked
%! assert (moodcull ([10 10], 1, [], [], [], 20, 21, [], 0), 2);
%! D = A;
%! D(21,:) = NaN;
%! assert (moodcull ([10 9], 1, A, B, D, 21, 21, [1 1 1], Inf), 2);

%!test  # the pixel error names plane, one-based row and column, and value
%! D = B;
%! D(3,7) = -1;
%! err = [];
%! try
%!   x = moodcull ([10 10], 1, A, D, C, 21, 21, [1 1 1], 0);
%! catch err
%! end
%! assert (err.identifier, "planestat:moodcull:badPixel");
%! assert (err.message, ["moodcull: plane 1 (input 4) holds -1 at row 3, ", ...
%!                       "column 7; pixel values must lie above -1 and below 256"]);

%!test  # points as columns (2-by-n, n > 2) warn and are read as an n-by-2 list
%! P = [10 11; 10 10; 11 10];
%! assert (moodcull (P, 3, A, B, C, 21, 21, [1 1 1], Inf), [2; 1; 2]);
%! lastwarn ('');
%! evalc ("F = moodcull (P', 3, A, B, C, 21, 21, [1 1 1], Inf);");
%! [~, id] = lastwarn ();
%! assert (id, 'planestat:moodcull:pointsShape');
%! assert (F, [1; 2; 1]);   # read as the list [10 10; 11 11; 10 10]
%! lastwarn ('');
%! F = moodcull ([10 10; 11 10], 2, A, B, C, 21, 21, [1 1 1], Inf);   # 2-by-2
%! [~, id] = lastwarn ();
%! assert (id, '');

%!error <func: moodcull\(\) requires 9 input arguments\.> x = moodcull (1, 2, 3, 4, 5, 6, 7, 8);
%!error <func: moodcull\(\) requires 9 input arguments\.> [a, b] = moodcull (1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
%!error <func: moodcull\(\) requires 1 output argument\.> moodcull ([10 10], 1, A, B, C, 21, 21, [1 1 1], 0)
%!error <func: moodcull\(\) requires 1 output argument\.> [a, b] = moodcull ([10 10], 1, A, B, C, 21, 21, [1 1 1], 0);
%!error id=planestat:moodcull:notRealDouble x = moodcull ([10 10], 1, A, char (B), C, 21, 21, [1 1 1], 0);
%!error id=planestat:moodcull:notRealDouble x = moodcull ([10 10], 1, A, B, C, 21, 21, int8 ([1 1 1]), 0);
%!error id=planestat:moodcull:notRealDouble x = moodcull ([10 10], 1, A, B, C + 1i, 21, 21, [1 1 1], 0);
%!error id=planestat:moodcull:notRealScalar x = moodcull ([10 10], 1, A, B, C, 21, 21, [1 1 1], "x");
%!error id=planestat:moodcull:tooFewValues x = moodcull ([10 10 10], 2, A, B, C, 21, 21, [1 1 1], 0);
%!error id=planestat:moodcull:tooFewValues x = moodcull ([10 10], 1, A, B(:,1:20), C, 21, 21, [1 1 1], 0);
%!error id=planestat:moodcull:tooFewValues x = moodcull ([10 10], 1, A, B, C, 21, 21, [1 1], 0);
%!error id=planestat:moodcull:tooFewValues x = moodcull ([0 0], 1, A, B, C, 21, 21, [], 0);
%!error id=planestat:moodcull:badPixel x = moodcull ([10 10], 1, A, B, [C(:,1:20), 256 * ones(21, 1)], 21, 21, [1 1 1], 0);
%!error id=planestat:moodcull:badPixel x = moodcull ([10 10], 1, NaN (21), B, C, 21, 21, [1 1 1], 0);

%!function [P0, P1, P2, PT] = textured_planes (M, N)
%! # Grey levels with texture; points over the planes, edges and outside included.
%! k = reshape (0:M*N-1, M, N);
%! P0 = mod (k .^ 2 * 7 + k * 3, 256);
%! P1 = mod (k * 37 + fix (k / 5), 256);
%! P2 = mod (fix (k .^ 1.5), 256);
%! [x, y] = meshgrid (-5:9:N+4, -5:7:M+4);
%! PT = [x(:) y(:)];
%!endfunction

%!test  # uint8 planes give the bits of their double values, in any mix
%! M = 60;  N = 50;
%! [P0, P1, P2, PT] = textured_planes (M, N);
%! A = moodcull (PT, size (PT, 1), P0, P1, P2, M, N, [1 0.5 0.25], 1.6);
%! for mix = 1:7
%!   Q = {P0, P1, P2};
%!   for p = 1:3
%!     if bitand (mix, 2^(p-1))
%!       Q{p} = uint8 (Q{p});
%!     end
%!   end
%!   [P0u, P1u, P2u] = deal (Q{:});
%!   B = moodcull (PT, size (PT, 1), P0u, P1u, P2u, M, N, [1 0.5 0.25], 1.6);
%!   assert (B, A);
%! end

%!test  # plane mistakes warn, with identifiers a caller can switch off
%! # evalc keeps each provoked warning off the test log; lastwarn still has it.
%! M = 60;  N = 50;
%! [P0, P1, P2, PT] = textured_planes (M, N);
%! lastwarn ('');
%! A = moodcull (PT, size (PT, 1), P0, P1, P2, M, N, [1 0.5 0.25], 1.6);
%! [~, id] = lastwarn ();
%! assert (id, '');
%! P0 = P0'; P1 = P1'; P2 = P2';
%! warning ('off', 'planestat:moodcull:planeShape', 'local');
%! B = moodcull (PT, size (PT, 1), P0, P1, P2, M, N, [1 0.5 0.25], 1.6);
%! [~, id] = lastwarn ();
%! assert (id, '');   # switched off
%! warning ('on', 'planestat:moodcull:planeShape', 'local');
%! evalc ("B = moodcull (PT, size (PT, 1), P0, P1, P2, M, N, [1 0.5 0.25], 1.6);");
%! [msg, id] = lastwarn ();
%! assert (id, 'planestat:moodcull:planeShape');
%! [P0, P1, P2] = textured_planes (M, N);
%! P0 = cat (3, P0, P0); P1 = cat (3, P1, P1); P2 = cat (3, P2, P2);
%! evalc ("B = moodcull (PT, size (PT, 1), P0, P1, P2, M, N, [1 0.5 0.25], 1.6);");
%! [~, id] = lastwarn ();
%! assert (id, 'planestat:moodcull:planeNotMatrix');
%! assert (B, A);   # the first plane of each is read
%! [P0, P1, P2] = textured_planes (M, N);
%! P0 = P0 / 255; P1 = P1 / 255; P2 = P2 / 255;
%! evalc ("B = moodcull (PT, size (PT, 1), P0, P1, P2, M, N, [1 0.5 0.25], 1.6);");
%! [~, id] = lastwarn ();
%! assert (id, 'planestat:moodcull:valuesScaled');
