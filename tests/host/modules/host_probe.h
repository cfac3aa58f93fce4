#pragma once
// What the host_probe module does on a call, chosen by its first input. Every
// mode but Echo breaks a rule a deliverable must keep, so the host's own
// checks can be seen to fire. The probe acts on its last input.
enum class ProbeMode {
  Echo = 0,          // returns the last input's element count, touching nothing
  WriteLastByte,     // adds 1 to the last byte of the real data
  WriteImaginary,    // negates the first imaginary value
  WriteDimensions,   // swaps the first two dimensions through the const pointer
  WriteThenFail,     // writes the first byte, then raises an error
  Warn,              // raises two warnings and returns as Echo does
  WarnThenFail,      // raises one warning, then an error
  ReturnInput,       // hands the last input back as its output
  ReadNonDoubleAsPr, // reads the last input through mxGetPr whatever its class
};
