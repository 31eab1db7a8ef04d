// What a picture worker asks of the owner that makes and feeds it: a notice
// when a job is done, a notice when its body has ended and one when it is
// being freed, and the window it offers its pictures to. The picture
// scheduler implements it; each worker is given its owner when it is made
// and reaches it through this interface only.
//
// Threads: the notices come from the worker's own thread.
#pragma once

class GetPicThread;
class WorkerWindow;

class PictureWorkerOwner {
public:
    // A worker has finished a job and is free again.
    virtual void PictureJobDone() = 0;
    // A worker's body has ended: it is never offered a job again.
    virtual void PictureWorkerEnded(GetPicThread* worker) = 0;
    // A worker is being freed.
    virtual void PictureWorkerGone() = 0;

    // The window the workers offer their pictures to; it outlives the owner.
    WorkerWindow* const Window;

protected:
    explicit PictureWorkerOwner(WorkerWindow* window) : Window(window) {}
    ~PictureWorkerOwner() = default;
};
