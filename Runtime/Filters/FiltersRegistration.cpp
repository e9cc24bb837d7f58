/*
 * Makes one AttachClass call for each component or manager class that this module contributes.
 * Most calls also pass the class's own InitializeClass and CleanupClass, so a class that gains
 * such a pair has to name it here.
 */
#include "Runtime/Filters/FiltersRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Filters/LegacyFilterClasses.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"

void AttachFilterClasses()
{
    // Attached without an initialise and cleanup pair, as are the three classes after it.
    AttachClass<Font>();
    AttachClass<Filter>();
    AttachClass<Pipeline>();
    AttachClass<PipelineManager>();
    // Only the addresses of the two functions are taken in this argument list; it does not call
    // them.
    AttachClass<Renderer>(&Renderer::InitializeClass, &Renderer::CleanupClass);
    AttachClass<MeshRenderer>(&MeshRenderer::InitializeClass, &MeshRenderer::CleanupClass);
    AttachClass<MeshFilter>(&MeshFilter::InitializeClass, &MeshFilter::CleanupClass);
    AttachClass<SkinnedMeshRenderer>(&SkinnedMeshRenderer::InitializeClass,
                                     &SkinnedMeshRenderer::CleanupClass);
    AttachClass<LineRenderer>(&LineRenderer::InitializeClass, &LineRenderer::CleanupClass);
    AttachClass<TrailRenderer>(&TrailRenderer::InitializeClass, &TrailRenderer::CleanupClass);
    AttachClass<TextMesh>(&TextMesh::InitializeClass, &TextMesh::CleanupClass);
}
