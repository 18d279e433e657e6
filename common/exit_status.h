#pragma once

// Exit statuses of both programs.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // after an "ERROR: " line or "Bad nbread !"
inline constexpr int kExitUsage = 2;
