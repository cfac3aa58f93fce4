#pragma once
// The counts of a square window that moves over a plane of bins: the pixels
// it leaves are taken out and those it enters put in, and when it jumps
// farther than its side it is counted afresh. Counts are exact integers, so
// however they are formed they are the window's counts.
//
// The plane is seen as lines (rows of a row-major plane, columns of a
// column-major one) with positions along each line. `Runs` says how a run of
// one line adds to the counts:
//   using Counts = ...;                           the counts (one plane or several)
//   void clear(Counts *counts) const;
//   void add(int64_t line, int64_t first, int64_t last, int delta, Counts *counts) const;
//                                                 positions first..last of the line
#include <cstdint>
#include <cstdlib>

namespace planestat {

template <typename Runs> class MovingCounts {
public:
  using Counts = typename Runs::Counts;

  MovingCounts(const Runs &runs, int64_t side) : runs_(runs), side_(side) {}

  // The counts of the window of lines line0 .. line0 + side - 1 and positions
  // along0 .. along0 + side - 1.
  const Counts &move_to(int64_t line0, int64_t along0) {
    if (!placed_ || std::abs(line0 - line0_) >= side_ || std::abs(along0 - along0_) >= side_) {
      runs_.clear(&counts_);
      for (int64_t i = 0; i < side_; ++i)
        runs_.add(line0 + i, along0, along0 + side_ - 1, 1, &counts_);
    } else {
      // Each line of the old window outside the new one leaves whole, each
      // shared line loses the old window's positions outside the new one;
      // then the other way round for the new window (so no count goes below 0).
      change(line0_, along0_, line0, along0, -1);
      change(line0, along0, line0_, along0_, +1);
    }
    placed_ = true;
    line0_ = line0;
    along0_ = along0;
    return counts_;
  }

private:
  // Adds delta for the pixels of window (line0, along0) outside window
  // (other_line0, other_along0).
  void change(int64_t line0, int64_t along0, int64_t other_line0, int64_t other_along0, int delta) {
    for (int64_t i = 0; i < side_; ++i) {
      const int64_t line = line0 + i;
      if (line < other_line0 || line >= other_line0 + side_)
        runs_.add(line, along0, along0 + side_ - 1, delta, &counts_);
      else if (along0 < other_along0)
        runs_.add(line, along0, other_along0 - 1, delta, &counts_);
      else if (along0 > other_along0)
        runs_.add(line, other_along0 + side_, along0 + side_ - 1, delta, &counts_);
    }
  }

  Runs runs_;
  int64_t side_;
  bool placed_ = false;
  int64_t line0_ = 0, along0_ = 0;
  Counts counts_;
};

} // namespace planestat
