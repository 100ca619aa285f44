#pragma once

namespace GlobalSettingsWriter
{
    // Writes both editor preferences to the per-user settings file, creating its folders and
    // making it writable when needed; the file is replaced whole. Blocking file output, message
    // thread only. Failures are not reported: the reader then keeps what the file still yields.
    void write (bool showEditValues, bool faderSnapsToMousePosition);
}
