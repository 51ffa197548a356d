// Single-precision numerical routines of the trace code: the in-place FFTs, the natural cubic spline through trace
// points, a Gauss-Jordan solver and the index-range vectors and matrices in which they pass their data.
#pragma once

#include <cstdint>

// Index-range arrays: a vector made for lo..hi is addressed v[lo] to v[hi]; a matrix made for rows rl..rh and
// columns cl..ch is a table of row handles m[rl] to m[rh], each row addressed m[r][cl] to m[r][ch]. Every row is its
// own heap block and the table of row handles one more. The release routines take the bounds the creator was given.
// A failed allocation (or an empty range) is reported through numerics_error and answers null.
float* vector(long lo, long hi);
int32_t* ivector(long lo, long hi);
double* dvector(long lo, long hi);
float** matrix(long rl, long rh, long cl, long ch);
double** dmatrix(long rl, long rh, long cl, long ch);
int32_t** imatrix(long rl, long rh, long cl, long ch);
// A new table of row handles over an existing matrix: row newrl + i of the result is row oldrl + i of a, and its
// column newcl is a's column oldcl. No element is copied; release it with free_submatrix.
float** submatrix(float** a, long oldrl, long oldrh, long oldcl, long oldch, long newrl, long newcl);
// A table of row handles that addresses a contiguous block of (rh − rl + 1) × (ch − cl + 1) floats, stored row
// after row, as a matrix for rows rl..rh and columns cl..ch; release it with free_convert_matrix.
float** convert_matrix(float* a, long rl, long rh, long cl, long ch);
void free_vector(float* v, long lo, long hi);
void free_ivector(int32_t* v, long lo, long hi);
void free_dvector(double* v, long lo, long hi);
// Release the rows from rh down to rl, then the table.
void free_matrix(float** m, long rl, long rh, long cl, long ch);
void free_dmatrix(double** m, long rl, long rh, long cl, long ch);
void free_imatrix(int32_t** m, long rl, long rh, long cl, long ch);
// Release the table of row handles only.
void free_submatrix(float** b, long rl, long rh, long cl, long ch);
void free_convert_matrix(float** b, long rl, long rh, long cl, long ch);

// Writes the error report ("Numerical Recipes run-time error..." and the message) to standard error and returns:
// the routine that called it then reports the failure to its own caller.
void numerics_error(const char* message);

// Exchanges the contents of two 32-bit cells.
void swap_words(float* a, float* b);

// Forward transform of N = 2^k complex values stored as 2N floats (re0, im0, re1, im1, ...), in place, radix 2 with
// the twiddle factors advanced by a single-precision recurrence: X_n = Σ x_j·e^(−2πi·jn/N), not normalised. The
// transform always runs with the negative exponent, whatever sign says. Null data or k outside 0..30: nothing.
void fft_in_place(int sign, float* data, int k);
// The same transform with the exponent sign taken from sign (+1 or −1) and each twiddle factor evaluated directly.
// Null data or k outside 1..30: nothing.
void fft_direct(int sign, float* data, int k);

// Natural cubic spline through count ≥ 2 points with the chord length as parameter. points: rows 0..count − 1,
// column 0 the x and column 1 the y of each point. unused is not read. coefficients: rows 1..4 and columns
// 1..count − 1; column s receives c1..c4 of y(u) = c1 + c2·u + c3·u² + c4·u³ on the segment from point s − 1 (u = 0)
// to point s (u = 1). Two consecutive equal points (a zero chord) are not allowed. False, with the coefficients
// untouched, when a temporary could not be allocated (or count < 2).
bool spline_coefficients(unsigned count, float** points, float** unused, float** coefficients);

// Solves a·x = b by Gauss-Jordan elimination with full pivoting: a (rows and columns 1..n) is replaced by its
// inverse and b (rows 1..n, columns 1..m) by the m solutions. False, after the error report, when a is singular or
// a temporary could not be allocated; a and b are then left part-way through the elimination.
bool gauss_jordan(float** a, int n, float** b, int m);
