#pragma once

#include "support/http-test-server.h"

// A rate service on 127.0.0.1 for the tests: each GET is answered by the answer set for its
// "date" item (404 without one); a held answer waits until release().
class RateTestServer : public HttpTestServer
{
public:
    RateTestServer();
};
