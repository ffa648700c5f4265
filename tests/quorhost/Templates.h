// The command templates of the module's three operations, as the module registers them.
#pragma once

namespace quorhost::test {

constexpr const char* kQuorCLTemplate =
    "QuorCL /PLTM=number:platform /DEV=number:device /DTYP=string:deviceType /SRCT=string:sourceText "
    "/SRCB=wave:sourceBinary /KERN=string:kernelName /GSZE={number:globalSize0, number:globalSize1, "
    "number:globalSize2} /WGRP={number:wgSize0, number:wgSize1, number:wgSize2} /MFLG=wave:memoryFlagsWave "
    "/Z[=number:quiet] wave[12]:dataWaves";
constexpr const char* kQuorCLCompileTemplate =
    "QuorCLCompile /PLTM=number:platform /DEV=number:device /DTYP=string:deviceType "
    "/DEST=dataFolderAndName:destination /Z[=number:quiet] string:programSource ";
constexpr const char* kQuorCLInfoTemplate = "QuorCLInfo ";

}  // namespace quorhost::test
