#pragma once
// Percentages and threshold comparisons of scoring, selection and evaluation.
//
// A percentage is points x 100 / maximum (0 when the maximum is 0). Every threshold
// (pass level, PresCoeff, intervals, branch percents, combination ranges) is inclusive
// and compared with a tolerance tol = 1e-9 x max(1, |t|), so 29 of 100 reaches a pass
// level of 29 and 0.7 + 0.1 reaches 0.8.

#include <algorithm>
#include <cmath>

namespace quorvina {

inline double ThresholdTolerance(double threshold) { return 1e-9 * std::max(1.0, std::fabs(threshold)); }
inline bool AtLeast(double value, double threshold) { return value >= threshold - ThresholdTolerance(threshold); }
inline bool AtMost(double value, double threshold) { return value <= threshold + ThresholdTolerance(threshold); }
inline double PercentOf(double points, double maximum) { return maximum == 0 ? 0.0 : points * 100.0 / maximum; }
// The ratio points / maximum that PresCoeff and the ratio value kind compare (0 when the
// maximum is 0).
inline double RatioOf(double points, double maximum) { return maximum == 0 ? 0.0 : points / maximum; }

} // namespace quorvina
