% planestat demo: every function on real pictures, written as PNG figures to out/.
%
% Photographs: astronaut.png (NASA, public domain) and horse.png (public
% domain), both as shipped by Debian's python3-skimage package.
%
% Run from the repository root after the build:  addpath build/mex demo; planestat_demo

photos = "/usr/lib/python3/dist-packages/skimage/data";
outdir = "out";
if (! isfolder (outdir))
  mkdir (outdir);
end
% Headless plotting through gnuplot; its notes about windows and the photo's
% colour-profile notes from the image reader are not about planestat.
quiet = warning ("off", "all");
restore_warnings = onCleanup (@() warning (quiet));
graphics_toolkit ("gnuplot");
written = {};

function elapsed = report (name, what, elapsed)
  printf ("%-12s %-48s %8.3f s\n", name, what, elapsed);
end

% Lines of text below TOP (a fraction of the axes' height; the default is just
% under the axes), one under the other: gnuplot draws no multi-line labels.
function caption (lines, top = -0.02)
  for i = 1:numel (lines)
    text (0, top - 0.045 * (i - 1), lines{i}, "units", "normalized", "verticalalignment", "top");
  end
end

% Prints figure F to the PNG FILE, then cuts the white margins gnuplot leaves
% around the drawing down to a few pixels.
function save_figure (f, file)
  print (f, "-dpng", "-r80", file);
  picture = imread (file);
  drawn = any (picture < 250, 3);
  pad = 8;
  rows_drawn = find (any (drawn, 2));
  cols_drawn = find (any (drawn, 1));
  if (isempty (rows_drawn))
    return;
  end
  top = max (rows_drawn(1) - pad, 1);
  bottom = min (rows_drawn(end) + pad, rows (picture));
  left = max (cols_drawn(1) - pad, 1);
  right = min (cols_drawn(end) + pad, columns (picture));
  imwrite (picture(top:bottom, left:right, :), file);
end

% A place on the segment from the origin to POINT, between 0.3 and 0.8 of the
% way, as far from every contour point as it gets: there a label stays clear.
function spot = clear_spot (point, contour)
  along = linspace (0.3, 0.8, 26)' * point;
  gaps = arrayfun (@(k) min (hypot (contour(:, 1) - along(k, 1), contour(:, 2) - along(k, 2))), ...
                   (1:rows (along))');
  [~, best] = max (gaps);
  spot = along(best, :);
end

% --- Three planes of a colour photograph ---------------------------------------
rgb = imread (fullfile (photos, "astronaut.png"));
[M, N, ~] = size (rgb);
R = double (rgb(:, :, 1));
G = double (rgb(:, :, 2));
B = double (rgb(:, :, 3));
printf ("photo: astronaut.png, %d x %d, planes 0..2 = red, green, blue\n\n", M, N);
weights = [1 1 1] / 3;

% The threshold 0.3 of the maps is a low bar for "alike": the weighted cosine
% similarity of the three planes' 256-bin histograms is 1 for identical
% histograms and 0 for histograms with no grey level in common; on this photo
% half of the windows score below 0.4, grey ones near 1, the orange suit near 0.
% Raise it and more windows count as unlike (README: choosing a threshold).
threshold = 0.3;
% Windows in which the blue plane (plane 2, the only one the fit tests look
% at) holds one value throughout: anchorfield leaves them 0.5 without judging.
% The demo finds them itself, to show them apart from the judged 0.5.
moving = @(f, X) f (f (X, 11, 1), 11, 2);
flat_blue = moving (@movmax, B) == moving (@movmin, B);
inner = false (M, N);
inner(6:M - 5, 6:N - 5) = true;
flat_blue &= inner;
% name, label values (empty: a continuous map), their colours and meanings
maps = {
  "anchorfield", [-1 0.5 1 2], [0.85 0.25 0.2; 0.82 0.82 0.82; 0.2 0.45 0.9; 0.95 0.8 0.3], ...
      {"red -1: blue plane textured (deviation >= 2) and, in addition, the planes unlike", ...
       "      (similarity < 0.3) or the blue histogram not normal (farther than 0.15 from a bell curve)", ...
       "blue 1: blue plane nearly flat (deviation above 0 and below 2)", ...
       "yellow 0.5: blue plane one constant value in the window: not judged", ...
       "grey 0.5: textured, alike and normal; and the 5-pixel border"};
  "vigorfield", [0.5 1], [0.85 0.25 0.2; 0.82 0.82 0.82], ...
      {"red 0.5: in the 7x7 window the planes are unlike (similarity < 0.3), the blue histogram", ...
       "      is not normal (> 0.15 from its bell curve) and the blue plane is textured (deviation > 2)", ...
       "grey 1: anything else, and the 10-pixel border"};
  "vigorsheet", [], [], ...
      {"colour: 1 - distance of the blue histogram from its bell curve, where the planes are unlike", ...
       "      (similarity < 0.3): 1 would be a perfect fit, lower is farther from normal", ...
       "light grey 1: planes alike (similarity >= 0.3): not scored; and the 5-pixel border"};
};
for i = 1:rows (maps)
  [name, levels, colours, meanings] = maps{i, :};
  tic;
  map = feval (name, R, G, B, M, N, weights, threshold);
  report (name, sprintf ("%dx%d map, threshold %.2f", M, N, threshold), toc);
  f = figure ("visible", "off", "position", [0 0 1200 760]);
  photo_axes = subplot (1, 2, 1);
  image (rgb); axis image off; title ("photo (planes 0, 1, 2: red, green, blue)");
  set (photo_axes, "position", [0.04 0.3 0.42 0.62]);   % room below for the legend
  subplot (1, 2, 2);
  if (isempty (levels))
    % The scored pixels on a colour scale, value 1 (not scored) light grey:
    % drawn as a true-colour picture, with the scale's colour bar beside it.
    scored = map < 1;
    low = min (map(scored));
    scale = viridis (256);
    step = 1 + round (255 * (map - low) / (1 - low));
    picture = reshape (scale(min (max (step, 1), 256), :), [M N 3]);
    picture(repmat (! scored, [1 1 3])) = 0.86;
    image (picture);
  else
    [~, label] = ismember (map, levels);
    if (strcmp (name, "anchorfield"))
      label(flat_blue & map == 0.5) = 4;   % 0.5 because nothing was judged
    end
    image (label); colormap (gca, colours);
  end
  axis image;
  set (gca, "xtick", [], "ytick", [], "position", [0.5 0.3 0.42 0.62]);
  title (sprintf ("%s(R, G, B, %d, %d, [1 1 1]/3, %.1f)", name, M, N, threshold), "interpreter", "none");
  if (isempty (levels))                   % the colour scale, in axes of its own
    bar_axes = axes ("position", [0.935 0.3 0.015 0.62]);
    image ([1 1], [low 1], reshape (scale, [256 1 3]));
    set (bar_axes, "ydir", "normal", "xtick", [], "yaxislocation", "right");
  end
  counts = "";
  if (! isempty (levels))
    counts = strjoin (arrayfun (@(v, k) sprintf ("%g: %d", v, k), levels(1:min(3, end)), ...
                                arrayfun (@(v) nnz (map == v), levels(1:min(3, end))), ...
                                "uniformoutput", false), ", ");
  end
  axes (photo_axes);
  caption ([meanings, {["pixels per value: " counts]}](1:end - isempty (counts)), -0.04);
  file = fullfile (outdir, [name ".png"]);
  save_figure (f, file);
  close (f);
  written{end + 1} = file;
end

% --- Two classifiers on a grid of points ---------------------------------------
[x, y] = meshgrid (4:20:N - 1, 4:20:M - 1);
points = [x(:), y(:)];
n = rows (points);
tic; fit_flags = stillcull (points, n, R, G, B, M, N, 0.05);
report ("stillcull", sprintf ("%d points, 41x41 windows, threshold 0.05", n), toc);
tic; mood_flags = moodcull (points, n, R, G, B, M, N, weights, 0.9);
report ("moodcull", sprintf ("%d points, 21x21 windows, threshold 0.9", n), toc);
% A point whose window leaves the image gets 2 without being judged; it is drawn
% apart so that 2 on the picture means only what the judgement says. The photo
% is shown pale and grey so that the two flag colours (blue and vermillion, told
% apart with any colour vision) stand out.
pale = 0.45 + 0.55 * repmat (mean (double (rgb), 3) / 255, [1 1 3]);
one_colour = [0.84 0.37 0];               % vermillion
two_colour = [0 0.45 0.70];               % blue
f = figure ("visible", "off", "position", [0 0 1300 700]);
panels = {fit_flags, 20, sprintf("stillcull(P, %d, R, G, B, %d, %d, 0.05)", n, M, N), ...
              "blue histogram farther than 0.05 from its normal fit", "not farther";
          mood_flags, 10, sprintf("moodcull(P, %d, R, G, B, %d, %d, [1 1 1]/3, 0.9)", n, M, N), ...
              "planes unlike (weighted similarity < 0.9)", "alike (similarity >= 0.9)"};
for k = 1:2
  [flags, half, call, one_means, two_means] = panels{k, :};
  inside = all (points >= half, 2) & points(:, 1) <= N - 1 - half & points(:, 2) <= M - 1 - half;
  one = inside & flags == 1;
  two = inside & flags == 2;
  subplot (1, 2, k);
  image (pale); axis image off; hold on;
  plot (points(one, 1) + 1, points(one, 2) + 1, "o", "color", one_colour, ...
        "markerfacecolor", one_colour, "markersize", 4);
  plot (points(two, 1) + 1, points(two, 2) + 1, "s", "color", two_colour, ...
        "markerfacecolor", two_colour, "markersize", 4);
  plot (points(! inside, 1) + 1, points(! inside, 2) + 1, "x", "color", [0 0 0], "markersize", 3);
  title (call, "interpreter", "none");
  caption ({sprintf("vermillion dot, 1 (%d points): %s", nnz(one), one_means), ...
            sprintf("blue square, 2 (%d points): %s", nnz(two), two_means), ...
            sprintf("black x, 2 (%d points): the %dx%d window leaves the image, not judged", ...
                    nnz(! inside), 2 * half + 1, 2 * half + 1)});
end
file = fullfile (outdir, "classifiers.png");
save_figure (f, file);
close (f);
written{end + 1} = file;

% --- A silhouette's contour, resampled by direction -----------------------------
horse = imread (fullfile (photos, "horse.png"));
shape = horse(:, :, 1) < 128;             % the horse is dark on white
inner = shape(2:end - 1, 2:end - 1);
edge = inner & ! (shape(1:end - 2, 2:end - 1) & shape(3:end, 2:end - 1) & ...
                  shape(2:end - 1, 1:end - 2) & shape(2:end - 1, 3:end));
[r, c] = find (edge);
centre = [mean(c), mean(r)];
contour = [c - centre(1), centre(2) - r];  % x right, y up, about the centroid
tic; table = ringsample (contour, rows (contour));
report ("ringsample", sprintf ("%d contour points -> 360 directions", rows (contour)), toc);
moved = contour + [6 0];
tic; offset = driftgauge (contour, rows (contour), moved, rows (moved));
report ("driftgauge", "horse vs. itself moved 6 pixels right", toc);
t = (0:359)' * pi / 180;
circle = 100 * [cos(t), sin(t)];
offset_circle = driftgauge (contour, rows (contour), circle, rows (circle));
f = figure ("visible", "off", "position", [0 0 860 820]);
h_contour = plot (contour(:, 1), contour(:, 2), ".", "color", [0.7 0.7 0.7], "markersize", 3);
hold on;
h_table = plot (table(:, 1), table(:, 2), ".", "color", [0.1 0.3 0.9], "markersize", 9);
spokes = table(1:15:end, :);              % from the origin to every 15th degree's point
spokes_x = [zeros(rows (spokes), 1), spokes(:, 1), NaN(rows (spokes), 1)]';
spokes_y = [zeros(rows (spokes), 1), spokes(:, 2), NaN(rows (spokes), 1)]';
h_spokes = plot (spokes_x(:), spokes_y(:), "-", "color", [0.9 0.3 0.1]);
% The origin on top of the spokes: a white disc with a black cross.
plot (0, 0, "o", "markerfacecolor", "w", "markeredgecolor", "k", "markersize", 14);
h_origin = plot (0, 0, "k+", "markersize", 14, "linewidth", 2);
% ringsample's angles: 0 degrees along +x, counted counter-clockwise.
arc = (0:60)' * pi / 180;
plot (45 * cos (arc), 45 * sin (arc), "-k");
plot (45 * cos (arc(end)), 45 * sin (arc(end)), "k^", "markerfacecolor", "k", "markersize", 5);
% Each label on its spoke where the spoke runs farthest from the contour, on white.
for degree = 0:90:270
  spot = clear_spot (table(degree + 1, :), contour);
  text (spot(1), spot(2), sprintf ("%d deg", degree), "color", [0.9 0.3 0.1], ...
        "fontweight", "bold", "horizontalalignment", "center", "backgroundcolor", "w");
end
axis equal;
axis ([-160 230 -140 270]);              % room above the back for the legend
set (gca, "position", [0.08 0.24 0.88 0.72]);   % and below the axes for the text
legend ([h_contour, h_table, h_spokes, h_origin], "contour pixels", ...
        "ringsample: the point nearest each whole degree", "every 15th degree", ...
        "origin (the centroid)", "location", "northwest");
% What the two driftgauge numbers are made of: the distances of equal-degree points.
resampled_moved = ringsample (moved, rows (moved));
gaps = hypot (resampled_moved(:, 1) - table(:, 1), resampled_moved(:, 2) - table(:, 2));
caption ({"ringsample(horse, n): the contour point nearest each whole degree about the origin (blue);", ...
          "  angles as ringsample measures them: 0 deg = +x (right), counted counter-clockwise (90 = +y, up)", ...
          "driftgauge(A, na, B, nb): a quarter of the mean distance between A's and B's points of equal degree", ...
          sprintf("  horse vs. itself moved 6 px right: %.2f (mean distance %.1f px: median %.1f px, but at %d degrees", ...
                  offset, 4 * offset, median (gaps), nnz (gaps > 20)), ...
          "      the shift picks another part of the outline, more than 20 px away)", ...
          sprintf("  horse vs. a circle of radius 100 about the origin: %.2f (mean distance %.1f px)", ...
                  offset_circle, 4 * offset_circle)}, -0.06);
file = fullfile (outdir, "ringsample.png");
save_figure (f, file);
close (f);
written{end + 1} = file;

% --- Edge elements binned by direction -----------------------------------------
% The edge elements are the gradient of the lightly smoothed silhouette at every
% third outline pixel: vectors across the outline, pointing into the horse, as
% long as the local contrast (at most about 0.4).
% Whole counts divided by 9, and differences of neighbours halved: the Python
% demo forms the same doubles, and takes the same edge elements in the same
% (column) order, so both demos bin the same vectors.
soft = conv2 (double (shape), ones (3), "same") / 9;
gx = zeros (size (soft));
gy = zeros (size (soft));
gx(:, 2:end - 1) = (soft(:, 3:end) - soft(:, 1:end - 2)) / 2;   % toward the next column
gy(2:end - 1, :) = (soft(3:end, :) - soft(1:end - 2, :)) / 2;   % toward the next row (down)
[er, ec] = find (edge);
idx = sub2ind (size (soft), er + 1, ec + 1);
edgels = [gx(idx), -gy(idx)];             % y up, like the contour
at = [ec + 1, er + 1];                    % where each edge element sits in the picture
at = at(1:3:end, :);
edgels = edgels(1:3:end, :);              % a sparse set: most bins stay below 30 vectors
gap = 0.05;
tic; vanes = rimvane (edgels, rows (edgels), gap);
report ("rimvane", sprintf ("%d edge elements, gap threshold %.2f", rows (edgels), gap), toc);
% Each vector alone goes to its own bin, so rimvane itself tells every vector's bin.
bin = zeros (rows (edgels), 1);
for i = 1:rows (edgels)
  bin(i) = find (any (rimvane (edgels(i, :), 1, gap), 2)) - 1;
end
count = accumarray (bin + 1, 1, [360 1]);
shown = any (vanes, 2);
closed = count >= 30;                     % a bin's 30th vector closes it: [0 0]
refused = count > 0 & ! closed & ! shown; % lengths in the bin more than gap apart
fate = 1 + closed(bin + 1) + 2 * refused(bin + 1);   % 1 shown, 2 closed, 3 refused
colours = [0 0.45 0.70; 0.84 0.37 0; 0.35 0.35 0.35];
marks = {"o", "s", "^"};
meaning = {sprintf("in one of the %d bins that return a vector", nnz (shown)), ...
           sprintf("in one of the %d bins with 30 or more vectors: no vector (row [0 0])", nnz (closed)), ...
           sprintf("in one of the %d bins whose sorted lengths jump by more than %.2f: no vector", ...
                   nnz (refused), gap)};
f = figure ("visible", "off", "position", [0 0 1300 680]);
subplot (1, 2, 1);
plot (ec + 1, er + 1, ".", "color", [0.8 0.8 0.8], "markersize", 2); hold on;
for k = 1:3
  plot (at(fate == k, 1), at(fate == k, 2), marks{k}, "color", colours(k, :), ...
        "markerfacecolor", colours(k, :), "markersize", 3);
end
axis image ij off;
legend ({"outline", meaning{:}}, "location", "southoutside");
title (sprintf ("%d edge elements on the horse's outline", rows (edgels)));
subplot (1, 2, 2);
hold on;
theta = (0:359)' * pi / 180;              % rimvane's convention: from +y toward +x
ring = linspace (0, 2 * pi, 361)';
% The rings' length labels go along the direction farthest from every drawn
% vector, mark and spoke, so that nothing is drawn over them.
taken = [find(count > 0)' - 1, 0:30:330];
apart = arrayfun (@(d) min (min (mod (d - taken, 360), mod (taken - d, 360))), 0:359);
[~, free] = max (apart);
label_at = (free - 1) * pi / 180;
for radius = 0.1:0.1:0.4
  plot (radius * sin (ring), radius * cos (ring), "-", "color", [0.85 0.85 0.85]);
  text (radius * sin (label_at), radius * cos (label_at), sprintf ("%.1f", radius), ...
        "color", [0.45 0.45 0.45], "horizontalalignment", "center");
end
for degree = 0:30:330
  t = degree * pi / 180;
  plot ([0 0.45 * sin(t)], [0 0.45 * cos(t)], "-", "color", [0.85 0.85 0.85]);
  text (0.5 * sin (t), 0.5 * cos (t), sprintf ("%d", degree), "horizontalalignment", "center");
end
j = find (shown);                         % each shown bin: its vector, from the centre
plot ([zeros(numel (j), 1), vanes(j, 1), NaN(numel (j), 1)]', ...
      [zeros(numel (j), 1), vanes(j, 2), NaN(numel (j), 1)]', "-", "color", colours(1, :), "linewidth", 2);
refusals = {[], closed, refused};
for k = 2:3
  j = find (refusals{k});
  plot (0.45 * sin (theta(j)), 0.45 * cos (theta(j)), marks{k}, "color", colours(k, :), ...
        "markerfacecolor", colours(k, :), "markersize", 4);
end
axis equal off;
axis ([-0.55 0.55 -0.55 0.55]);
title (sprintf ("rimvane(E, %d, %.2f): 360 one-degree bins", rows (edgels), gap));
set (gca, "position", [0.55 0.3 0.4 0.6]);
caption ({"angles as rimvane measures them: 0 degrees = +y (up), counted clockwise (90 = +x, right)", ...
          sprintf("blue: the %d bins that return a vector, each its longest, laid along the bin;", nnz (shown)), ...
          sprintf("marks on the rim: bins that return none (orange: %d with 30 or more vectors,", nnz (closed)), ...
          sprintf("grey: %d with a jump in length above %.2f). Grey rings: vector length.", nnz (refused), gap), ...
          sprintf("%d of 360 bins receive an edge element: a smoothed pixel outline has few", nnz (count)), ...
          sprintf("gradient directions, so %d bins stay empty.", 360 - nnz (count))}, -0.04);
file = fullfile (outdir, "rimvane.png");
save_figure (f, file);
close (f);
written{end + 1} = file;

printf ("\nwrote:\n");
printf ("  %s\n", written{:});
