// Text the host prints (Print, ShowModule). Lines end in carriage returns, as history does.
#pragma once

#include "HostImpl.h"

#include <string>

namespace quorhost {

std::string quoteText(const std::string& s);
std::string formatElement(const Wave& w, QIndex element);
std::string formatWave(const Wave& w);

}  // namespace quorhost
