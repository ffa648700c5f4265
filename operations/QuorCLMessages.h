// Texts that more than one operation prints.
#pragma once

inline constexpr char kDevAndDtypMessage[] = "Only one of the /DEV or /DTYP flags may be specified\r";
