/*
 * Builds the bar's text from left to right: the amount first, then for bytes the speed and the
 * time left, each left out when it has nothing to say. Amounts are rounded in whole numbers,
 * speeds and times in floating point.
 */
#include "progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace launcher {

namespace {

constexpr std::uint64_t kBytesPerMegabyte = 1000 * 1000;
constexpr std::uint64_t kBytesPerTenth = kBytesPerMegabyte / 10;
constexpr double kBytesPerKilobyte = 1000.0;
constexpr std::uint64_t kWholeMegabytesFrom = 10 * 1000 * 1000;
constexpr double kLongestEstimateSeconds = 100.0 * 3600.0;
constexpr double kSecondsStep = 5.0;
constexpr const char* kSeparator = " \u00B7 ";

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Rounded half up in whole numbers, so that a count and a total round alike.
std::string megabytes(std::uint64_t bytes, bool whole) {
  if (whole)
    return grouped_number((bytes + kBytesPerMegabyte / 2) / kBytesPerMegabyte);
  const std::uint64_t tenths = (bytes + kBytesPerTenth / 2) / kBytesPerTenth;
  return grouped_number(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string amount_text(const ProgressFigures& figures) {
  if (figures.unit == ProgressUnit::kFiles)
    return grouped_number(figures.done) + " of " + grouped_number(figures.total) + " files";
  // The total alone picks the precision for both numbers, so 1,234,567 of 457,000,000 bytes reads
  // "1 of 457 MB".
  const bool whole = figures.total >= kWholeMegabytesFrom;
  return megabytes(figures.done, whole) + " of " + megabytes(figures.total, whole) + " MB";
}

}  // namespace

std::string grouped_number(std::uint64_t number) {
  std::string digits = std::to_string(number);
  // Works from the right, so an inserted comma never shifts a position still to come: "1234567"
  // becomes "1234,567", then "1,234,567".
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string rate_text(double bytes_per_second) {
  const double megabytes_per_second = bytes_per_second / static_cast<double>(kBytesPerMegabyte);
  // From 9.95 on, one decimal would round to "10.0", so whole numbers take over.
  if (megabytes_per_second >= 9.95)
    return grouped_number(static_cast<std::uint64_t>(std::llround(megabytes_per_second))) + " MB/s";
  // 999,500 bytes per second would print as "1000 kB/s"; from there on it reads "1.0 MB/s".
  if (megabytes_per_second >= 0.9995)
    return formatted("%.1f MB/s", megabytes_per_second);
  return formatted("%.0f kB/s", bytes_per_second / kBytesPerKilobyte);
}

std::string time_left_text(double seconds) {
  // The negated comparison turns away NaN as well as negative values.
  if (!(seconds >= 0.0) || seconds >= kLongestEstimateSeconds)
    return "";
  // 41 s gives 45 and 0 s gives 5; 56 s rounds up to 60 and so falls through to minutes.
  const double rounded = std::max(kSecondsStep, std::ceil(seconds / kSecondsStep) * kSecondsStep);
  if (rounded < 60.0)
    return formatted("%.0f s left", rounded);
  // Taken from the unrounded seconds, to the nearest minute: 7,500 s is 125 minutes, shown as "2 h
  // 5 min left".
  const long long minutes = std::max(1LL, std::llround(seconds / 60.0));
  if (minutes < 60)
    return std::to_string(minutes) + " min left";
  const std::string hours = std::to_string(minutes / 60) + " h";
  return minutes % 60 == 0 ? hours + " left"
                           : hours + " " + std::to_string(minutes % 60) + " min left";
}

std::string progress_text(const ProgressFigures& figures) {
  std::string text = amount_text(figures);
  if (figures.unit != ProgressUnit::kBytes)
    return text;
  if (figures.bytes_per_second)
    text += kSeparator + rate_text(*figures.bytes_per_second);
  if (figures.seconds_left) {
    const std::string left = time_left_text(*figures.seconds_left);
    // A time too long to show comes back empty, and its separator must go with it.
    if (!left.empty())
      text += kSeparator + left;
  }
  return text;
}

}  // namespace launcher
