// placeholder
#ifndef MORVANE_NUMERIC_PORTABLE_MATH_H
#define MORVANE_NUMERIC_PORTABLE_MATH_H

namespace morvane {

double Sine(double x) noexcept;
double Cosine(double x) noexcept;
void SineCosine(double x, double* sine, double* cosine) noexcept;
double NaturalLog(double x) noexcept;

}  // namespace morvane

#endif  // MORVANE_NUMERIC_PORTABLE_MATH_H
