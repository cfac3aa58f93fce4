%DRIFTGAUGE  Offset between two contours, compared direction by direction.
%   D = DRIFTGAUGE(A, na, B, nb) resamples both contours to one point per
%   whole degree (as RINGSAMPLE does), pairs the two points of every degree,
%   and returns a quarter of their mean Euclidean distance:
%       D = 0.25 * (sum over j = 0..359 of |B_j - A_j|) / 360.
%
%   Inputs
%     A, B    contours, real double arrays of na-by-2 and nb-by-2 points
%             [x y] about the origin; only the first 2*na (2*nb) values are
%             read. The two counts need not agree.
%     na, nb  the point counts, real numbers truncated toward zero, each at
%             least 1 and at most the points its contour holds.
%
%   Output
%     D   1-by-1 double, in the units of the coordinates. Two identical
%         contours give 0; a NaN or Inf coordinate in a chosen point gives
%         NaN or Inf.
%
%   Warnings (identifier: cause; the result is still the one defined above)
%     planestat:driftgauge:pointsShape
%         A is 2-by-na for na > 2 points (each point a column), or B is
%         2-by-nb for nb > 2: its values are still read as a list [x y] of
%         one point per row; pass A' (B') instead
%     Switch it off with warning ('off', 'planestat:driftgauge:pointsShape').
%
%   Errors (identifier: cause)
%     "func: driftgauge() requires 4 input arguments."   wrong input count
%                                                        (id planestat:driftgauge:nargin)
%     "func: driftgauge() requires 1 output arguments."  output count not 1
%                                                        (id planestat:driftgauge:nargout)
%     planestat:driftgauge:notRealDouble  A or B is not a real, full double array
%     planestat:driftgauge:notRealScalar  na or nb is not one real number
%     planestat:driftgauge:badCount       na or nb is below 1 (or NaN)
%     planestat:driftgauge:tooFewValues   A or B holds fewer points than its count
%
%   Example
%     square = [1 0; 0 1; -1 0; 0 -1];
%     d = driftgauge(square, 4, 2 * square, 4)   % 0.25
%
%   See also RINGSAMPLE.

function varargout = driftgauge (varargin)
  error ('planestat:driftgauge:notBuilt', ...
         ['driftgauge: the compiled function is not on the path, only its help text ' ...
          '(%s.m); build planestat (README) and addpath the folder of its MEX files, ' ...
          'e.g. addpath (''build/mex'')'], mfilename ('fullpath'));
end

% The help text above documents the compiled MEX file of the same name, which
% is called instead of this file wherever it sits beside it or earlier on the
% path. This body runs only when no compiled function is found.

%!shared square
%! square = [1 0; 0 1; -1 0; 0 -1];

%!assert (driftgauge (square, 4, square, 4), 0)
%!assert (driftgauge (square, 4, 2 * square, 4), 0.25)
%!assert (driftgauge ([3 4], 1, [0 0], 1), 1.25)

%!test  # symmetric, and contours of different lengths compare without error
%! t = (0:999)' * 2 * pi / 1000;
%! circle = [3 * cos(t) + 0.4, 3 * sin(t) - 0.2];
%! d = driftgauge (square, 4, circle, 1000);
%! assert (d, driftgauge (circle, 1000, square, 4));
%! assert (d > 0.25 && d < 1);

%!test  # contours as columns (2-by-n, n > 2) warn and are read as n-by-2 lists
%! for second = [false true]
%!   lastwarn ('');
%!   if (second)
%!     evalc ("d = driftgauge (square, 4, 2 * square', 4);");
%!   else
%!     evalc ("d = driftgauge (2 * square', 4, square, 4);");
%!   end
%!   [~, id] = lastwarn ();
%!   assert (id, 'planestat:driftgauge:pointsShape');
%!   assert (d, driftgauge (reshape (2 * square', 4, 2), 4, square, 4));
%! end

%!error <func: driftgauge\(\) requires 4 input arguments\.> x = driftgauge (1, 1, 1);
%!error <func: driftgauge\(\) requires 1 output arguments\.> driftgauge ([1 0], 1, [1 0], 1)
%!error id=planestat:driftgauge:notRealDouble x = driftgauge (int32 ([1 0]), 1, [1 0], 1);
%!error id=planestat:driftgauge:badCount x = driftgauge ([1 0], 1, [1 0], -1);
%!error id=planestat:driftgauge:tooFewValues x = driftgauge ([1 0], 1, [1 0; 0 1], 3);
