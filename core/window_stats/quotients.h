#pragma once
// count / norm for the counts of one plane's window, as the literal
// similarity kernel divides each bin's count by the plane's norm. A count's
// quotient has the same bits whichever bin it is in, so the small counts that
// most bins hold are divided once per window, into a table (the divisions
// independent of one another), and only a larger count is divided where it is
// used.

namespace planestat {

class Quotients {
public:
  static constexpr int kTabled = 8;

  explicit Quotients(double norm) : norm_(norm) {
    for (int c = 0; c <= kTabled; ++c)
      table_[c] = static_cast<double>(c) / norm;
  }
  double operator()(int c) const {
    return c <= kTabled ? table_[c] : static_cast<double>(c) / norm_;
  }

private:
  double norm_;
  double table_[kTabled + 1];
};

} // namespace planestat
