// The web workflow's file requests (/fs/...): listings, downloads, uploads, new folders, moves and
// deletes on native FAT mounts under the workflow lock. An upload's body is taken as it arrives, over
// as many background passes as it needs, into a temporary file that replaces the old one only once
// the whole body is in.
#pragma once
#include <stdbool.h>
#include "supervisor/shared/supervisor_vfs.h"
#include "supervisor/shared/web_workflow/request.h"
#include "supervisor/shared/web_workflow/web_connection.h"

// Answers a request whose path starts with "/fs" (authentication already checked).
web_outcome_t web_files_reply(const _request *request, web_connection_t *connection);
// Takes more of a pending body; answers once it is all in.
web_outcome_t web_files_continue(web_connection_t *connection);
// The connection ended before the body did: the temporary file goes, the old file stays as it was,
// the lock is released.
void web_files_abandon(void);
bool web_files_body_pending(void);

// Whether a workflow lock on vfs could be taken now (taken and released at once).
bool web_files_writable(fs_user_mount_t *vfs);
// `"free": N, "total": N, "block_size": N, "writable": true|false` of a volume (clusters and bytes).
void web_files_volume_figures(fs_user_mount_t *vfs, char *out, size_t size);
