// The depot's database server stopped cleanly or killed now and then during a run, and started again.
#pragma once

#include "odbc/connection.h"
#include "odbc/testing/private_server.h"

#include <vector>

namespace hestova::soak {

// Stops the server cleanly `stops` times and kills it `kills` times, at points spread over the run
// (trucks entered) that the seed chooses, and each time starts it again on its port.
class SoakServerRestarts {
public:
    SoakServerRestarts(zv::odbc::testing::PrivateServer& server, zv::odbc::Connection& admin, int stops,
                       int kills, int trucks, unsigned seed);

    // With the trucks entered so far: stops or kills the server at each point passed, and starts it
    // again, returning once it accepts connections.
    void progress(int entered);

    int stops() const { return stops_; }
    int kills() const { return kills_; }

private:
    struct Point {
        int entered;
        bool kill;
    };

    void kill();
    void startAgain();

    zv::odbc::testing::PrivateServer& server_;
    zv::odbc::Connection& admin_;
    std::vector<Point> points_; // by `entered`
    std::size_t next_ = 0;
    int stops_ = 0;
    int kills_ = 0;
};

} // namespace hestova::soak
