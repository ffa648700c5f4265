// Reading the device report back from the stand-in host: the expected row
// labels, and cells and labels addressed by (row, column).
#pragma once

#include <quorhost/Host.h>

#include <string>
#include <vector>

namespace info {

constexpr int kDeviceWaveRows = 28;
constexpr int kLabelledDeviceRows = 27;

// Rows 0 to 26 of every M_OpenCLDevices<n> wave, in order.
extern const char* const kDeviceRowLabels[kLabelledDeviceRows];

std::string deviceWaveName(int platform);

// Text of element (row, column) of a text wave.
std::string cell(const quorhost::Host& host, Handle wave, QIndex row, QIndex column);
// One column of a text wave, every row.
std::vector<std::string> column(const quorhost::Host& host, Handle wave, QIndex column);
// The labels of dimension 0, one per row.
std::vector<std::string> rowLabels(const quorhost::Host& host, Handle wave);
// Number of columns: 0 for a one-dimensional wave.
QIndex columnCount(const quorhost::Host& host, Handle wave);

}  // namespace info
