/*
 * Gathers string constants under which modules and scenes are registered and looked up; nothing
 * here runs. In the library and class groups the text equals the constant's own name, while in the
 * scene group it is a dotted path. The constants are plain char pointers, so compare them by
 * content, for instance through std::string or std::string_view, since == on two pointers compares
 * addresses.
 */
#pragma once
// Registry keys and the module paths they stand for. A scene's module path is also its scene name.

namespace frame::keys {

// Library registry `libs`.
inline constexpr const char* AUDIO_MANAGER = "AUDIO_MANAGER";
inline constexpr const char* TEXTURE_MANAGER = "TEXTURE_MANAGER";
inline constexpr const char* PROGRESS_BAR = "PROGRESS_BAR";
inline constexpr const char* SKELETON_ANIMATION = "SKELETON_ANIMATION";
inline constexpr const char* TILE_MAP = "TILE_MAP";
inline constexpr const char* PREFERENCE = "PREFERENCE";
inline constexpr const char* PEX_IMPORT = "PEX_IMPORT";
inline constexpr const char* QUEUE_CLASS = "QUEUE_CLASS";
inline constexpr const char* PERFORMANCE = "PERFORMANCE";

// Class registry `class`, in load order.
inline constexpr const char* SETGET_CLASS = "SETGET_CLASS";
// The position in this group records the load order, so a new key belongs where its class loads,
// not at the end by habit.
inline constexpr const char* ENCODE_DECODE = "ENCODE_DECODE";
inline constexpr const char* STICKMAN_INFO = "STICKMAN_INFO";
inline constexpr const char* ANIMATION_CLASS = "ANIMATION_CLASS";
inline constexpr const char* PARTICLE_MANAGER = "PARTICLE_MANAGER";
inline constexpr const char* COLLISION_CLASS = "COLLISION_CLASS";
inline constexpr const char* PLAYER_CLASS = "PLAYER_CLASS";
inline constexpr const char* POMELO_CLIENT_CLASS = "POMELO_CLIENT_CLASS";
inline constexpr const char* POMELO_CALLBACK_HELPER = "POMELO_CALLBACK_HELPER";
inline constexpr const char* POMELO_NETWORKER = "POMELO_NETWORKER";
inline constexpr const char* NETWORK_CLASS = "NETWORK_CLASS";
inline constexpr const char* FACEBOOK_MANAGER = "FACEBOOK_MANAGER";
inline constexpr const char* GOOGLE_MANAGER = "GOOGLE_MANAGER";
inline constexpr const char* FACEBOOK_HANDLER = "FACEBOOK_HANDLER";
inline constexpr const char* GOOGLE_HANDLER = "GOOGLE_HANDLER";
inline constexpr const char* AUTH_HANDLER = "AUTH_HANDLER";
inline constexpr const char* LOBBY_CONNECT = "LOBBY_CONNECT";
inline constexpr const char* SYSTEM_EVENT_HANDLER = "SYSTEM_EVENT_HANDLER";
inline constexpr const char* FIREBASE_ANALYTICS = "FIREBASE_ANALYTICS";

// Scene registry `ui`: key -> module path, which is also the scene's name.
inline constexpr const char* LOADING_SCENE = "scripts.ui.scenes.LoadingScene";
// Spelled "Mainmenu" here but "MainMenu" in the UI class path below; the text is case-sensitive,
// so use the constant instead of retyping it.
inline constexpr const char* MAINMENU_SCENE = "scripts.ui.scenes.MainmenuScene";
inline constexpr const char* LEVELUP_SCENE = "scripts.ui.scenes.LevelUpScene";
inline constexpr const char* GAME_SCENE = "scripts.ui.scenes.GameScene";
inline constexpr const char* GAMEOVER_SCENE = "scripts.ui.scenes.GameoverScene";
// The UI class paths sit directly under scripts.ui, without the "scenes" part that the five scene
// paths above have.
inline constexpr const char* MAINMENU_UI_CLASS = "scripts.ui.MainMenuUIClass";
inline constexpr const char* LEVELUP_UI_CLASS = "scripts.ui.LevelUpUIClass";
inline constexpr const char* GAME_ENVIRONMENT_UI_CLASS = "scripts.ui.GameEnvironmentUIClass";
inline constexpr const char* GAMEOVER_UI_CLASS = "scripts.ui.GameoverUIClass";
// Both popup paths live under scripts.ui.popups, and this one ends in plain "Lobby", unlike its
// constant's name.
inline constexpr const char* LOBBY_POPUP = "scripts.ui.popups.Lobby";
inline constexpr const char* POPUP = "scripts.ui.popups.Popup";

}  // namespace frame::keys
