include(corvane.m4x)dnl
dnl

processor_(cpu,P1,pipeline,
`<timestamp>')

semaphores_(
  Semaphore_Thread_l0,
  _pipeline_Explode0_o1_15_empty,
  _pipeline_Explode0_o1_15_full,
  _pipeline_Explode0_o5_13_empty,
  _pipeline_Explode0_o5_13_full,
  _pipeline_acc_total_9_empty,
  _pipeline_acc_total_9_full,
  _pipeline_f__4_y_17_empty,
  _pipeline_f__4_y_17_full,
  _pipeline_Explode0_o3_14_empty,
  _pipeline_Explode0_o3_14_full,
  _pipeline_f__6_y_10_empty,
  _pipeline_f__6_y_10_full,
  _pipeline_f__0_y_18_empty,
  _pipeline_f__0_y_18_full,
  _pipeline_Explode0_o7_12_empty,
  _pipeline_Explode0_o7_12_full,
  _pipeline_f__2_y_16_empty,
  _pipeline_f__2_y_16_full)

alloc_(int,_pipeline_Explode0_o6,1)
alloc_(int,_pipeline_Explode0_o4,1)
alloc_(int,_pipeline_Explode0_o2,1)
alloc_(int,_pipeline_Explode0_o0,1)
alloc_(int,_pipeline_acc_total,1)
alloc_(int,_pipeline_g_P1_k,1)
alloc_(int,_pipeline_f__6_y,1)
alloc_(int,_pipeline_Explode0_o7,1)
alloc_(int,_pipeline_Explode0_o5,1)
alloc_(int,_pipeline_Explode0_o3,1)
alloc_(int,_pipeline_Explode0_o1,1)
alloc_(int,_pipeline_f__2_y,1)
alloc_(int,_pipeline_f__4_y,1)
alloc_(int,_pipeline_f__0_y,1)
alloc_(int,_pipeline_a_samples,8)


Chrono_alloc_(0, 15)

thread_(link,l0,P2,P1)
  loadDnto_(P2,)
  Pre1_(_pipeline_acc_total_9_empty)
  loop_
    Suc1_(_pipeline_Explode0_o1_15_full)
    Chrono_start_(7, send__2)
    send_(_pipeline_Explode0_o1,cpu,P1,P2)
    Chrono_stop_(7)
    Pre0_(_pipeline_Explode0_o1_15_empty)
    Suc1_(_pipeline_Explode0_o3_14_full)
    Chrono_start_(8, send__15)
    send_(_pipeline_Explode0_o3,cpu,P1,P2)
    Chrono_stop_(8)
    Pre0_(_pipeline_Explode0_o3_14_empty)
    Suc1_(_pipeline_Explode0_o5_13_full)
    Chrono_start_(9, send__7)
    send_(_pipeline_Explode0_o5,cpu,P1,P2)
    Chrono_stop_(9)
    Pre0_(_pipeline_Explode0_o5_13_empty)
    Suc1_(_pipeline_Explode0_o7_12_full)
    Chrono_start_(10, send__11)
    send_(_pipeline_Explode0_o7,cpu,P1,P2)
    Chrono_stop_(10)
    Pre0_(_pipeline_Explode0_o7_12_empty)
    Suc1_(_pipeline_f__0_y_18_full)
    Chrono_start_(11, send__9)
    send_(_pipeline_f__0_y,cpu,P1,P2)
    Chrono_stop_(11)
    Pre0_(_pipeline_f__0_y_18_empty)
    Suc1_(_pipeline_f__2_y_16_full)
    Chrono_start_(12, send__5)
    send_(_pipeline_f__2_y,cpu,P1,P2)
    Chrono_stop_(12)
    Pre0_(_pipeline_f__2_y_16_empty)
    Suc1_(_pipeline_f__4_y_17_full)
    Chrono_start_(13, send__13)
    send_(_pipeline_f__4_y,cpu,P1,P2)
    Chrono_stop_(13)
    Pre0_(_pipeline_f__4_y_17_empty)
    Suc1_(_pipeline_f__6_y_10_full)
    Chrono_start_(14, send__3)
    send_(_pipeline_f__6_y,cpu,P1,P2)
    Chrono_stop_(14)
    Pre0_(_pipeline_f__6_y_10_empty)
    Suc1_(_pipeline_acc_total_9_empty)
    Chrono_start_(15, recv__34)
    recv_(_pipeline_acc_total,cpu,P2,P1)
    Chrono_stop_(15)
    Pre0_(_pipeline_acc_total_9_full)
  endloop_
  saveFrom_(P2,)
endthread_
main_
  Chrono_init_
  spawn_thread_(l0)
  operation_init_(`gain',_pipeline_g_P1_k)
  operation_init_(`acquire',_pipeline_a_samples)
  operation_init_(`emit',_pipeline_acc_total)
  Pre0_(_pipeline_Explode0_o1_15_empty)
  Pre0_(_pipeline_Explode0_o3_14_empty)
  Pre0_(_pipeline_Explode0_o5_13_empty)
  Pre0_(_pipeline_Explode0_o7_12_empty)
  Pre0_(_pipeline_f__0_y_18_empty)
  Pre0_(_pipeline_f__2_y_16_empty)
  Pre0_(_pipeline_f__4_y_17_empty)
  Pre0_(_pipeline_f__6_y_10_empty)
  loop_
    Chrono_start_(0, acquire_17)
    operation_(`acquire',_pipeline_a_samples)
    Chrono_stop_(0)
    Suc0_(_pipeline_Explode0_o1_15_empty)
    Suc0_(_pipeline_Explode0_o3_14_empty)
    Suc0_(_pipeline_Explode0_o5_13_empty)
    Suc0_(_pipeline_Explode0_o7_12_empty)
    Chrono_start_(1, Explode_10)
    operation_(`Explode',1,_pipeline_a_samples,_pipeline_Explode0_o0,_pipeline_Explode0_o1,_pipeline_Explode0_o2,_pipeline_Explode0_o3,_pipeline_Explode0_o4,_pipeline_Explode0_o5,_pipeline_Explode0_o6,_pipeline_Explode0_o7)
    Chrono_stop_(1)
    Pre1_(_pipeline_Explode0_o1_15_full)
    Pre1_(_pipeline_Explode0_o3_14_full)
    Pre1_(_pipeline_Explode0_o5_13_full)
    Pre1_(_pipeline_Explode0_o7_12_full)
    Suc0_(_pipeline_f__0_y_18_empty)
    Chrono_start_(2, scale_sample_26)
    operation_(`scale_sample',_pipeline_Explode0_o0,_pipeline_g_P1_k,_pipeline_f__0_y)
    Chrono_stop_(2)
    Pre1_(_pipeline_f__0_y_18_full)
    Suc0_(_pipeline_f__2_y_16_empty)
    Chrono_start_(3, scale_sample_30)
    operation_(`scale_sample',_pipeline_Explode0_o2,_pipeline_g_P1_k,_pipeline_f__2_y)
    Chrono_stop_(3)
    Pre1_(_pipeline_f__2_y_16_full)
    Suc0_(_pipeline_f__4_y_17_empty)
    Chrono_start_(4, scale_sample_21)
    operation_(`scale_sample',_pipeline_Explode0_o4,_pipeline_g_P1_k,_pipeline_f__4_y)
    Chrono_stop_(4)
    Pre1_(_pipeline_f__4_y_17_full)
    Suc0_(_pipeline_f__6_y_10_empty)
    Chrono_start_(5, scale_sample_32)
    operation_(`scale_sample',_pipeline_Explode0_o6,_pipeline_g_P1_k,_pipeline_f__6_y)
    Chrono_stop_(5)
    Pre1_(_pipeline_f__6_y_10_full)
    Suc0_(_pipeline_acc_total_9_full)
    Chrono_start_(6, emit_28)
    operation_(`emit',_pipeline_acc_total)
    Chrono_stop_(6)
    Pre1_(_pipeline_acc_total_9_empty)
  endloop_
  operation_end_(`acquire',_pipeline_a_samples)
  operation_end_(`emit',_pipeline_acc_total)
  wait_endthread_(Semaphore_Thread_l0)
  Chrono_end_
endmain_
endprocessor_
