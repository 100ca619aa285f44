#pragma once

#include <cstddef>
#include <vector>

// Fills matrix with the n x n Householder reflection I - (2 / n) J (J all ones): it mixes n delay-line
// outputs without changing their total energy. May allocate.
void makeHouseholderMatrix (std::vector<std::vector<float>>& matrix, size_t n);
