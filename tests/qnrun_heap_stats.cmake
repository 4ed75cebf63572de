# qnrun's --heap-stats samples the heap around every collection: route the collector's calls through
# tools/qnrun/heap_stats.cpp. Comes after pyscripts.cmake (sorted order), which defines the qnrun target.
target_link_options(qnrun PRIVATE -Wl,--wrap=_Z10gc_collectv)
