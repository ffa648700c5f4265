/*
 * Reads text waves back from the host as plain strings, for comparison with the expected device
 * report. A cell's row and column become one element number, and a whole column is gathered cell
 * by cell. Row counts come from the wave itself, not from the constants in the header.
 */
#include "ReportWaves.h"

namespace info {

// The index is the row number, so the order matters. Row 27, the last of the 28, has no entry.
const char* const kDeviceRowLabels[kLabelledDeviceRows] = {
    "Type",
    "Name",
    "Version",
    "Availability",
    "Host Unified Memory",
    "Global Mem Size",
    "Max Mem Alloc",
    "Local Mem Type",
    "Local Mem Size",
    "Max Constant Buffer Size",
    "Max Compute Units",
    "Max Work Item Sizes",
    "Max Work Group Size",
    "Preferred Vector Width Char",
    "Preferred Vector Width Short",
    "Preferred Vector Width Int",
    "Preferred Vector Width Long",
    "Preferred Vector Width Float",
    "Preferred Vector Width Double",
    "Preferred Vector Width Half",
    "Supports Images",
    "Image2D Max Height",
    "Image2D Max Width",
    "Image3D Max Depth",
    "Image3D Max Height",
    "Image3D Max Width",
    "Supported Extensions",
};

std::string deviceWaveName(int platform) { return "M_OpenCLDevices" + std::to_string(platform); }

std::string cell(const quorhost::Host& host, Handle wave, QIndex row, QIndex column) {
    const QIndex rows = host.waveInfo(wave).dims.at(0);
    // Columns lie one after the other: with 28 rows, row 1 of column 2 is element 1 + 2 * 28 = 57.
    // The row must be below the row count, or the number falls into the next column.
    return host.textElement(wave, row + column * rows);
}

std::vector<std::string> column(const quorhost::Host& host, Handle wave, QIndex column) {
    const QIndex rows = host.waveInfo(wave).dims.at(0);
    std::vector<std::string> cells;
    for (QIndex row = 0; row < rows; ++row) cells.push_back(cell(host, wave, row, column));
    return cells;
}

std::vector<std::string> rowLabels(const quorhost::Host& host, Handle wave) {
    const QIndex rows = host.waveInfo(wave).dims.at(0);
    std::vector<std::string> labels;
    for (QIndex row = 0; row < rows; ++row) labels.push_back(host.dimensionLabel(wave, 0, row));
    return labels;
}

QIndex columnCount(const quorhost::Host& host, Handle wave) {
    const std::vector<QIndex> dims = host.waveInfo(wave).dims;
    return dims.size() < 2 ? 0 : dims[1];
}

}  // namespace info
