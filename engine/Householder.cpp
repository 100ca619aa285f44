#include "engine/Householder.h"

void makeHouseholderMatrix (std::vector<std::vector<float>>& matrix, size_t n)
{
    // May allocate rows and entries.
    matrix.resize (n);

    const float r = 1.0f / (float) n;
    // Signed, so that a single line still gets its reflection (-1) rather than a wrapped count.
    const float diagonal = ((float) n - 2.0f) * r;
    const float offDiagonal = -2.0f * r;

    for (size_t i = 0; i < n; ++i)
    {
        // May allocate the row.
        matrix[i].resize (n);

        for (size_t j = 0; j < n; ++j)
            matrix[i][j] = i == j ? diagonal : offDiagonal;
    }
}
