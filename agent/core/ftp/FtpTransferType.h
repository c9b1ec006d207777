#pragma once

// The type of the next download: text (TYPE A) or binary (TYPE I).
enum class FtpTransferType { Ascii, Binary };
