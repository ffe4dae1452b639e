#pragma once
// What the view model's runs that a request hands over to (audio
// generation, the agent's outputs) share with the request pipeline.
#include "PromptViewModel.h"
#include "RequestPipelineRequest.h"
