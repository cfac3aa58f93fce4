#pragma once
// planestat's own minimal MEX host: the array and error operations the
// deliverables use, with the same names and meanings as in the real hosts, so
// the same sources build against either. Implemented in tests/mex_host/host.cpp.
#include <cstddef>
#include <cstdint>

typedef struct mxArray_tag mxArray;
typedef int64_t mwSize;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// The class numbers GNU Octave gives them.
typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

// One byte each, as in GNU Octave.
typedef char mxChar;
typedef unsigned char mxLogical;

extern "C" {

double *mxGetPr(const mxArray *array);
double mxGetScalar(const mxArray *array);
mxArray *mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity);
void *mxMalloc(size_t bytes);
void mxFree(void *block);
void mexErrMsgTxt(const char *message);
void mexErrMsgIdAndTxt(const char *id, const char *format, ...);

// Used by the input checks added after the argument counts.
bool mxIsDouble(const mxArray *array);
bool mxIsComplex(const mxArray *array);
bool mxIsSparse(const mxArray *array);
bool mxIsNumeric(const mxArray *array);
bool mxIsLogical(const mxArray *array);
size_t mxGetNumberOfElements(const mxArray *array);
const char *mxGetClassName(const mxArray *array);

// Every class an argument may have, its shape and its data.
mxClassID mxGetClassID(const mxArray *array);
bool mxIsSingle(const mxArray *array);
bool mxIsUint8(const mxArray *array);
bool mxIsInt32(const mxArray *array);
bool mxIsChar(const mxArray *array);
bool mxIsCell(const mxArray *array);
bool mxIsStruct(const mxArray *array);
size_t mxGetM(const mxArray *array);
size_t mxGetN(const mxArray *array); // the product of every dimension after the first
mwSize mxGetNumberOfDimensions(const mxArray *array);
const mwSize *mxGetDimensions(const mxArray *array);
size_t mxGetElementSize(const mxArray *array);
void *mxGetData(const mxArray *array); // the real part; null for a cell, a struct or no elements
double *mxGetPi(const mxArray *array); // null unless complex
mxChar *mxGetChars(const mxArray *array);
mxLogical *mxGetLogicals(const mxArray *array);

void mexWarnMsgTxt(const char *message);
void mexWarnMsgIdAndTxt(const char *id, const char *format, ...);

// True while the user's interrupt (Ctrl-C) is pending: MATLAB's name for it
// (libut), which the gateway asks from the calling thread between chunks of
// work. Here a test raises it through host::request_interrupt_after.
bool utIsInterruptPending(void);
#define PLANESTAT_HOST_INTERRUPT_PENDING 1

// The entry point every deliverable exports.
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
}
