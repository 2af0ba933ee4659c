#pragma once
// The sign-in's classes bound into the registries, with the stand-in providers they wrap.

#include "screens/login_pages.h"

namespace app {

class Application;

// Fills the loaders of FACEBOOK_MANAGER, GOOGLE_MANAGER, FACEBOOK_HANDLER, GOOGLE_HANDLER and
// AUTH_HANDLER. Each manager owns its stand-in plug-in (getFacebookPlugin(), plugin()), which a
// person answers through a drawn prompt and a test scripts.
void bindSignInClasses(Application& app);

// What the main menu's sign-in pages need of this application: the connection manager and the
// sign-in (looked up when called), the store, the preferences, reload-on-resume, the alert and
// the settings.
screens::LoginPagesServices loginPagesServices(Application& app);

}  // namespace app
