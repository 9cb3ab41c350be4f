# Build-time constants of the launcher. Every address, identifier and key the launcher
# uses is fixed here at configure time (the launcher reads no options at run time).
# Override any of them with -D<NAME>=<value>, e.g. to point a demo at loopback servers.

set(LAUNCHER_API_BASE_URL "http://127.0.0.1:18080" CACHE STRING
    "Platform API server base address (http URL, no trailing slash)")
set(LAUNCHER_WEB_SDK_BASE_URL "http://127.0.0.1:18080/web-sdk/" CACHE STRING
    "Platform web SDK base address (ends in /web-sdk/)")
set(LAUNCHER_GAME_ID "1000427" CACHE STRING "The game's numeric id on the platform")
set(LAUNCHER_SIGN_KEY "KTQB7F42C91E6A0B77RhXwqPmLoYbN4=" CACHE STRING
    "Request-signing key (enters the digest only, never sent)")
set(LAUNCHER_FACEBOOK_PAGE_URL "https://www.facebook.com/marvane.official" CACHE STRING
    "Opened by the download screen's Facebook page button")
set(LAUNCHER_FACEBOOK_GROUP_URL "https://www.facebook.com/groups/marvane.players" CACHE STRING
    "Opened by the download screen's Facebook group button")

# Application values in the login page address.
set(LAUNCHER_LOGIN_APP_ID "APP1000427" CACHE STRING "")
set(LAUNCHER_LOGIN_GAME_ID "1000427" CACHE STRING "")
set(LAUNCHER_LOGIN_APP_KEY "b6e21f09d4c873a5e0f7b2c9a1d46e3f" CACHE STRING "")
set(LAUNCHER_LOGIN_FACEBOOK_APP_ID "418273645091827" CACHE STRING "")
set(LAUNCHER_LOGIN_FACEBOOK_CLIENT_TOKEN "5f8a2c6e0d9b3f7a1e4c8b2d6f0a9e57" CACHE STRING "")
set(LAUNCHER_LOGIN_AF_ID "Jv7sKe2YhPqZ4tWmXr9Ba" CACHE STRING "")

# Application values the script bridge answers the page's client query with.
set(LAUNCHER_CLIENT_APP_ID "APP2000731" CACHE STRING "")
set(LAUNCHER_CLIENT_GAME_ID "2000731" CACHE STRING "")
set(LAUNCHER_CLIENT_APP_KEY "7a3f90c2e8b14d6f0a5c3e1f8d7a1c46" CACHE STRING "")
set(LAUNCHER_CLIENT_FACEBOOK_APP_ID "562091837465019" CACHE STRING "")
set(LAUNCHER_CLIENT_FACEBOOK_CLIENT_TOKEN "c07e5a9d3b1f6e2a8d4c0b7f5e9a1d36" CACHE STRING "")
set(LAUNCHER_CLIENT_AF_ID "QpTf3wLkx9VjRy2HnGc8Ud" CACHE STRING "")

configure_file(${CMAKE_CURRENT_LIST_DIR}/launcher_config.h.in
               ${CMAKE_BINARY_DIR}/generated/launcher_config.h @ONLY)
