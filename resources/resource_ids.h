// Identifiers shared by the resource script and the program.
#ifndef KX_RESOURCE_IDS_H
#define KX_RESOURCE_IDS_H
#define RT_MANIFEST 24
#endif
