#pragma once

#include <cstdint>

// Per-row pixel rules of the weave-based methods on packed YUY2 byte rows (even bytes luma). Every
// rule decides on a pixel's luma and applies the decision to the luma byte and the chroma byte after
// it. The Sse2 forms handle the whole 16-byte chunks and return how many bytes they did; the Scalar
// forms handle [begin, end) with begin even; the plain forms do the whole row.
namespace mavisto {

using Row = const std::uint8_t*;

// Comb-tested weave: halved sum of a and b where w combs against them, else w.
void CombTestRowScalar(std::uint8_t* out, Row a, Row b, Row w, int begin, int end);
int CombTestRowSse2(std::uint8_t* out, Row a, Row b, Row w, int n);
void CombTestRow(std::uint8_t* out, Row a, Row b, Row w, int n);

// Similarity weave: c where it resembles a, b and q, else the halved sum of a and b.
void SimilarityRowScalar(std::uint8_t* out, Row a, Row b, Row c, Row q, int begin, int end);
int SimilarityRowSse2(std::uint8_t* out, Row a, Row b, Row c, Row q, int n);
void SimilarityRow(std::uint8_t* out, Row a, Row b, Row c, Row q, int n);

// Motion-tested weave: w unless combed and moving, then the average of a and b (rounded when
// roundedAverage, else the halved sum).
struct MotionRows {
    Row a, b;   // newest field lines j and j + 1
    Row w, w2;  // weave line and its predecessor
    Row a2, b2; // newest field's predecessor lines j and j + 1
};
void MotionTestRowScalar(std::uint8_t* out, const MotionRows& rows, bool roundedAverage, int begin, int end);
int MotionTestRowSse2(std::uint8_t* out, const MotionRows& rows, bool roundedAverage, int n);
void MotionTestRow(std::uint8_t* out, const MotionRows& rows, bool roundedAverage, int n);

inline std::uint8_t HalvedSum(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a / 2 + b / 2);
}
inline std::uint8_t RoundedAverage(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((a + b + 1) / 2);
}

} // namespace mavisto
