/*
 * Defines the shared instances, all null until assigned; the headers give unique_ptr the complete
 * types it needs to delete its objects.
 */
#include "app/instances.h"

#include "analysis/analyze_image.h"
#include "analysis/current_settings.h"
#include "app/setup_settings.h"
#include "app/view_settings.h"
#include "window/main_window.h"

std::unique_ptr<SetupSettings> setup_settings;
std::unique_ptr<ViewSettings> view_settings;
MainWindow* window = nullptr;
std::unique_ptr<AnalyzeImage> analyze_image;
std::unique_ptr<CurrentSettings> current_settings;
