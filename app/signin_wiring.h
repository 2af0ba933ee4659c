#pragma once
// The sign-in's classes bound into the registries, with the stand-in providers they wrap.

namespace app {

class Application;

// Fills the loaders of FACEBOOK_MANAGER, GOOGLE_MANAGER, FACEBOOK_HANDLER, GOOGLE_HANDLER and
// AUTH_HANDLER. Each manager owns its stand-in plug-in (getFacebookPlugin(), plugin()), which a
// person answers through a drawn prompt and a test scripts.
void bindSignInClasses(Application& app);

}  // namespace app
