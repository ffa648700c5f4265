// Fixture of the tests that call the module's host services directly (the
// module's code is linked into the test): a stand-in host with the module
// loaded, and the linked copy of the host layer initialised on the same host
// record, so that its callbacks reach that host. The host is 6.0.0, so both
// copies use the classic method and no callback 221 is sent a second time.
#pragma once

#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include "HostTestSupport.h"
#include "zeb/ZEBSupport.h"

namespace hosttest {

class CoreHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadModule(host).ok()) << Joined(host.loadReport().errors);
        ZEBInit(host.hostRecord());
        host.clearCallbackLog();
    }

    quorhost::Host host{HostWith(Version(6, 0, 0))};
};

}  // namespace hosttest
