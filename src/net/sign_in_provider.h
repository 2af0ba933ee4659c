#pragma once
// One provider step of the sign-in: a provider log-in turned into a sign-in record.

#include <functional>

#include <nlohmann/json.hpp>

#include "net/sign_in_record.h"

namespace net {

class SignInProvider {
public:
    using OnRecord = std::function<void(const SignInRecord&)>;
    // The provider's failure; null when it has nothing to tell.
    using OnFail = std::function<void(const nlohmann::json&)>;

    virtual ~SignInProvider() = default;
    virtual void login(OnRecord onRecord, OnFail onFail) = 0;
};

}  // namespace net
