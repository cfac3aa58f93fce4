%VIGORSHEET  Score map of how far plane 2 is from normal where planes differ.
%   S = VIGORSHEET(PLANE0, PLANE1, PLANE2, M, N, W, THRESHOLD) looks at the
%   11-by-11 window centred on every pixel at least 5 rows and 5 columns from
%   each edge. Where the three planes are not alike enough (score below
%   THRESHOLD), the pixel gets 1 - D, D being the distance between PLANE2's
%   normalized histogram and the normal density fitted to the window's mean
%   and deviation. Every other element, including the 5-pixel border and
%   windows in which PLANE2 is constant, is 1.
%
%   Inputs
%     PLANE0,
%     PLANE1,
%     PLANE2     three M-by-N image planes, grey levels: every pixel must lie
%                above -1 and below 256.
%     M, N       rows and columns of the planes and of S, real numbers
%                truncated toward zero (11.7 counts as 11).
%     W          the weights, a real double array; only W(1:3) are read.
%     THRESHOLD  the lowest score that counts as alike, a real number.
%
%   Output
%     S   M-by-N double, no element above 1. Nearly constant windows (a tiny
%         but nonzero deviation) have a tall fitted density and so a large D:
%         elements far below 0 are normal. When M or N is at most 10 no window
%         fits and S is all 1; a negative or NaN M or N gives an empty S
%         (0 rows or 0 columns).
%
%   Details
%     Bin b of a window's 256-bin histogram counts the pixels whose value
%     truncates to b (-0.5 counts in bin 0, 255.9 in bin 255). The three
%     planes' histograms are compared pairwise by cosine similarity, giving
%     T0 (planes 0 and 1), T1 (0 and 2) and T2 (1 and 2), and weighed into
%     the score ((0 + W(1)*T0) + W(2)*T1) + W(3)*T2. PLANE2's histogram is
%     scaled by 1/121; the mean and the sample deviation (over 120) use the
%     values themselves, fractions included; the density at grey level k is
%     exp(-(k-mean)^2/(2*dev^2)) / (sqrt(6.28318)*dev), and D is the square
%     root of the sum over k = 0..255 of the squared differences. A score
%     equal to THRESHOLD is alike; a NaN THRESHOLD or weight is never alike.
%     Results are exact to the last bit for this order of operations.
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
%     planestat:vigorsheet:planeShape
%         a plane is not M-by-N but holds at least that many values (M, N
%         swapped, say)
%     planestat:vigorsheet:planeNotMatrix
%         a plane has a third dimension (a whole colour image passed as a
%         plane)
%     A mistake made alike in every plane read (M and N swapped for all, or
%     the same colour image as each plane) warns once, for all the planes.
%     planestat:vigorsheet:valuesScaled
%         every pixel read lies within [0, 1] and some are fractions (an
%         im2double image: multiply by 255)
%     Switch one off with warning ('off', 'planestat:vigorsheet:planeShape').
%
%   Speed
%     A call runs on every core the process may use; set the environment
%     variable PLANESTAT_THREADS=1 (setenv ('PLANESTAT_THREADS', '1')) to run
%     it on one. The result never depends on the number of threads.
%
%   Errors (identifier: cause)
%     "func: vigorsheet() requires 7 input arguments."  wrong input count
%                                                       (id planestat:vigorsheet:nargin)
%     "func: vigorsheet() requires 1 output argument."   output count not 1
%                                                        (id planestat:vigorsheet:nargout)
%                                                        (call it with an output)
%     planestat:vigorsheet:notRealDouble  a plane is not a real, full numeric or logical
%                                         array, or W not a real, full double one
%     planestat:vigorsheet:notRealScalar  M, N or THRESHOLD is not one real
%                                         number
%     planestat:vigorsheet:tooFewValues   when M and N exceed 10 (some window
%                                         fits): a plane holds fewer than M*N
%                                         values or W fewer than 3
%     planestat:vigorsheet:badPixel       a pixel has no bin (NaN, Inf, <= -1
%                                         or >= 256); the message names the
%                                         plane, its row and column, and the
%                                         value
%
%   Example
%     P = 100 * ones (11);  P(4,8) = 101;
%     S = vigorsheet (P, P, P, 11, 11, [1 1 1], Inf);
%     S(6,6)   % about -2.4: one odd pixel among 120 equal ones
%
%   See also ANCHORFIELD, VIGORFIELD, MOODCULL, STILLCULL.

function varargout = vigorsheet (varargin)
  error ('planestat:vigorsheet:notBuilt', ...
         ['vigorsheet: the compiled function is not on the path, only its help text ' ...
          '(%s.m); build planestat (README) and addpath the folder of its MEX files, ' ...
          'e.g. addpath (''build/mex'')'], mfilename ('fullpath'));
end

% The help text above documents the compiled MEX file of the same name, which
% is called instead of this file wherever it sits beside it or earlier on the
% path. This body runs only when no compiled function is found.

%!function P = one_window (values)
%! # 11-by-11 plane whose (whole) window holds VALUES row by row.
%! P = reshape (values, 11, 11)';
%!endfunction

%!function [score, dist] = window_stats (P0, P1, P2, w)
%! # One 11-by-11 window, recomputed in the defined order: rows outer.
%! planes = {P0, P1, P2};
%! h = zeros (3, 256);
%! for r = 1:11
%!   for c = 1:11
%!     for p = 1:3
%!       h(p, fix (planes{p}(r,c)) + 1) += 1;
%!     end
%!   end
%! end
%! fit = h(3,:) * 0.008264462809917356;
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
%! score = ((0 + w(1) * t(1)) + w(2) * t(2)) + w(3) * t(3);
%! s = 0;
%! for r = 1:11
%!   for c = 1:11
%!     s = s + P2(r,c);
%!   end
%! end
%! m = s * 0.008264462809917356;
%! q = 0;
%! for r = 1:11
%!   for c = 1:11
%!     q = q + (P2(r,c) - m) * (P2(r,c) - m);
%!   end
%! end
%! dev = sqrt (q * 0.008333333333333333);
%! e = 0;
%! for k = 0:255
%!   d = k - m;
%!   pk = exp (-((d * d) / (dev * dev + dev * dev))) * (1 / (sqrt (6.28318) * dev));
%!   e = e + (pk - fit(k+1)) * (pk - fit(k+1));
%! end
%! dist = sqrt (e);
%!endfunction

%!shared rare, bell, wide, centre
%! rare = one_window ([100 * ones(1, 120), 101]);
%! bell = one_window (repelem (94:106, [1 2 4 9 15 19 21 19 15 9 4 2 1]));
%! wide = one_window (repelem ([0 200], [60 61]));
%! centre = @(S) S(6,6);

%!test  # no window fits: all 1, and the planes and weights are not read
%! assert (vigorsheet ([], [], [], 10, 11, [], 0), ones (10, 11));
%! assert (vigorsheet ([], [], [], 11, 10.99, [], 0), ones (11, 10));
%! assert (size (vigorsheet ([], [], [], -Inf, 4, [], 0)), [0 4]);

%!test  # 1 - distance below the threshold, recomputed here to the last bit
%! w = [1 1 1];
%! for P = {bell, wide, rare}
%!   [~, dist] = window_stats (P{1}, P{1}, P{1}, w);
%!   expected = ones (11);
%!   expected(6,6) = 1 - dist;
%!   assert (vigorsheet (P{1}, P{1}, P{1}, 11, 11, w, Inf), expected);
%!   assert (vigorsheet (P{1}, P{1}, P{1}, 11, 11, w, NaN), expected);
%!   assert (vigorsheet (P{1}, P{1}, P{1}, 11, 11, [1 NaN 1], -Inf), expected);
%!   assert (vigorsheet (P{1}, P{1}, P{1}, 11, 11, w, -Inf), ones (11));
%! end
%! assert (centre (vigorsheet (rare, rare, rare, 11, 11, w, Inf)) < -2);
%! flat = 37 * ones (11);
%! assert (vigorsheet (flat, flat, flat, 11, 11, w, Inf), ones (11));

%!test  # a score equal to the threshold is alike; one step up it is not
%! P0 = mod (bell * 1.37, 255);
%! P1 = 255 - bell;
%! w = [0.3 0.7 0.1];
%! [score, dist] = window_stats (P0, P1, bell, w);
%! assert (centre (vigorsheet (P0, P1, bell, 11, 11, w, score)), 1);
%! assert (centre (vigorsheet (P0, P1, bell, 11, 11, w, score + eps (score))), 1 - dist);

%!test  # the 5-pixel border stays 1; fractional pixel values near both ends
%! rand ("seed", 7);
%! P = -0.999 + rand (23, 31, 3) * 256.998;
%! S = vigorsheet (P(:,:,1), P(:,:,2), P(:,:,3), 23, 31, [1 1 1], Inf);
%! border = true (23, 31);
%! border(6:18, 6:26) = false;
%! assert (all (S(border) == 1));
%! assert (all (S(~border) < 1));

%!test  # a 512-by-512 three-plane call
%! rand ("seed", 1);
%! P = floor (rand (512, 512, 3) * 256);
%! S = vigorsheet (P(:,:,1), P(:,:,2), P(:,:,3), 512, 512, [1 1 1], 1.5);
%! assert (size (S), [512 512]);
%! assert (all (S(:) <= 1));
%! assert (any (S(:) < 1));

%!error <func: vigorsheet\(\) requires 7 input arguments\.> vigorsheet (1)
%!error <func: vigorsheet\(\) requires 7 input arguments\.> x = vigorsheet (1, 1, 1, 1, 1, 1, 1, 1, 1);
%!error <func: vigorsheet\(\) requires 1 output argument\.> vigorsheet (1, 1, 1, 1, 1, 1, 1)
%!error <func: vigorsheet\(\) requires 1 output argument\.> [a, b] = vigorsheet (1, 1, 1, 1, 1, 1, 1);
%!error id=planestat:vigorsheet:notRealDouble x = vigorsheet (1, 1i, 1, 1, 1, 1, 1);
%!error id=planestat:vigorsheet:notRealScalar x = vigorsheet (1, 1, 1, 1, {1}, 1, 1);
%!error <input 3 \(plane 2\) holds 100 values, fewer than the 121 that a map of 11 rows and 11 columns needs> x = vigorsheet (ones (11), ones (11), ones (10), 11, 11, [1 1 1], 0);
%!error id=planestat:vigorsheet:tooFewValues x = vigorsheet (ones (11), ones (11), ones (11), 11, 11, [], 0);
%!error <plane 0 \(input 1\) holds -Inf at row 11, column 11; pixel values must lie above -1 and below 256> P = ones (11); P(11,11) = -Inf; x = vigorsheet (P, ones (11), ones (11), 11, 11, [1 1 1], 0);
%!error id=planestat:vigorsheet:badPixel P = ones (11); P(6,6) = 256; x = vigorsheet (ones (11), ones (11), P, 11, 11, [1 1 1], 0);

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
%! A = vigorsheet (P0, P1, P2, M, N, [1 1 1], 0.5);
%! for mix = 1:7
%!   Q = {P0, P1, P2};
%!   for p = 1:3
%!     if bitand (mix, 2^(p-1))
%!       Q{p} = uint8 (Q{p});
%!     end
%!   end
%!   [P0u, P1u, P2u] = deal (Q{:});
%!   B = vigorsheet (P0u, P1u, P2u, M, N, [1 1 1], 0.5);
%!   assert (B, A);
%! end

%!test  # plane mistakes warn, with identifiers a caller can switch off
%! # evalc keeps each provoked warning off the test log; lastwarn still has it.
%! M = 60;  N = 50;
%! [P0, P1, P2, PT] = textured_planes (M, N);
%! lastwarn ('');
%! A = vigorsheet (P0, P1, P2, M, N, [1 1 1], 0.5);
%! [~, id] = lastwarn ();
%! assert (id, '');
%! P0 = P0'; P1 = P1'; P2 = P2';
%! warning ('off', 'planestat:vigorsheet:planeShape', 'local');
%! B = vigorsheet (P0, P1, P2, M, N, [1 1 1], 0.5);
%! [~, id] = lastwarn ();
%! assert (id, '');   # switched off
%! warning ('on', 'planestat:vigorsheet:planeShape', 'local');
%! evalc ("B = vigorsheet (P0, P1, P2, M, N, [1 1 1], 0.5);");
%! [msg, id] = lastwarn ();
%! assert (id, 'planestat:vigorsheet:planeShape');
%! [P0, P1, P2] = textured_planes (M, N);
%! P0 = cat (3, P0, P0); P1 = cat (3, P1, P1); P2 = cat (3, P2, P2);
%! evalc ("B = vigorsheet (P0, P1, P2, M, N, [1 1 1], 0.5);");
%! [~, id] = lastwarn ();
%! assert (id, 'planestat:vigorsheet:planeNotMatrix');
%! assert (B, A);   # the first plane of each is read
%! [P0, P1, P2] = textured_planes (M, N);
%! P0 = P0 / 255; P1 = P1 / 255; P2 = P2 / 255;
%! evalc ("B = vigorsheet (P0, P1, P2, M, N, [1 1 1], 0.5);");
%! [~, id] = lastwarn ();
%! assert (id, 'planestat:vigorsheet:valuesScaled');
