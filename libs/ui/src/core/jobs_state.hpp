// Background jobs: the handles of the running export, action run and text recognitions.
#pragma once

#include <memory>

#include "quirewell/engine/session_fwd.hpp"

namespace qw::ui {

namespace actions_ui {
struct ActionRun;
}
namespace ocr_ui {
struct RecognitionRun;
}
namespace jobs {
struct JobProgress;
}

// Background jobs: the running export, action run, batch recognition and recognition of the
// document `recognition_doc`; each is dropped once its outcome was shown.
struct JobsState {
    std::shared_ptr<jobs::JobProgress> export_job;
    std::shared_ptr<actions_ui::ActionRun> action_run;
    std::shared_ptr<actions_ui::ActionRun> batch_recognition;
    std::shared_ptr<ocr_ui::RecognitionRun> recognition;
    engine::DocId recognition_doc = 0;
};

}  // namespace qw::ui
