#pragma once
#include <pybind11/pybind11.h>

// Adds _planestat.runtime_config(): what this process runs, as a dict.
void register_config(pybind11::module_ &module);
